#include "platform/qt/qt_messages.h"

#include <QString>
#include <QtGlobal>

namespace kuvra {
namespace {

QtMessageHandler gPrevious = nullptr;

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("QStandardPaths: ")) &&
        (text.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
         text.contains(QLatin1String("runtime directory"))))
        return;
    if (gPrevious != nullptr)
        gPrevious(type, context, text);
}

}  // namespace

void silenceQtRuntimeFolderNotices()
{
    if (gPrevious == nullptr)
        gPrevious = qInstallMessageHandler(filterMessage);
}

}  // namespace kuvra
