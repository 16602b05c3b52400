#include "platform/software_rendering.h"

#include <QByteArray>

namespace kuvra {
namespace {

void setIfUnset(const char* name, const char* value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

}  // namespace

void useSoftwareRendering()
{
    // No GL context for the windows, the scene graph drawn by the CPU, and Chromium's
    // compositor in software: the chart looks the same, and no GL library is loaded.
    setIfUnset("QT_XCB_GL_INTEGRATION", "none");
    setIfUnset("QT_QUICK_BACKEND", "software");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace kuvra
