#include "window/application_folder.h"

#include <QCoreApplication>
#include <QDir>

#include <filesystem>
#include <iostream>
#include <string>

#include "app/app_folder_choice.h"

namespace kuvra {

QString applicationFolder()
{
    if (QCoreApplication::instance() == nullptr)
        return {};
    // Chosen once per run: an installed program keeps its files in the per-user data folder,
    // a portable copy or a build keeps them beside the executable.
    static const QString folder = [] {
        const QString exeFolder = QCoreApplication::applicationDirPath();
        try {
            std::string notice;
            const std::filesystem::path chosen =
                resolveAppFolder(std::filesystem::path(exeFolder.toStdU16String()), &notice);
            if (!notice.empty())
                std::cerr << notice << std::endl;  // once: the choice is made once per run
            return QString::fromStdU16String(chosen.u16string());
        } catch (const std::filesystem::filesystem_error&) {
            return exeFolder;  // the refresh then reports the folder it cannot write
        }
    }();
    return QDir::toNativeSeparators(folder);
}

}  // namespace kuvra
