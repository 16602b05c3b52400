/*
 * Asks Qt for the executable's folder, which it can tell only once an application object exists.
 */
#include "platform/application_folder.h"

#include <QCoreApplication>
#include <QDir>

namespace kuvra {

QString applicationFolder()
{
    if (QCoreApplication::instance() == nullptr)
        return {};
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

}  // namespace kuvra
