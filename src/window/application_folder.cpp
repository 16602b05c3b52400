#include "window/application_folder.h"

#include <QCoreApplication>
#include <QDir>

#include <filesystem>
#include <string>

#include "app/app_folder_choice.h"
#include "app/strip_settings.h"
#include "platform/user_lines.h"

namespace kuvra {
namespace {

struct Chosen {
    std::filesystem::path exeFolder;
    AppFolderChoice choice;
};

Chosen& chosen()
{
    // Chosen once per run: an installed program keeps its files in the per-user data folder,
    // a portable copy or a build keeps them beside the executable.
    static Chosen once = [] {
        Chosen made;
        made.exeFolder =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
        made.choice = chooseAndPrepareAppFolder(made.exeFolder, processDataFolderEnvironment());
        if (!made.choice.notice.empty())
            standardErrorLines().tell(made.choice.notice);
        if (!made.choice.picturesRefused.empty()) {
            standardErrorLines().tell(made.choice.picturesRefused);
        } else if (made.choice.ready) {
            const std::string pictures = missingPicturesNotice(made.choice.folder);
            if (!pictures.empty())
                standardErrorLines().tell(pictures);
        }
        return made;
    }();
    return once;
}

}  // namespace

QString applicationFolder()
{
    if (QCoreApplication::instance() == nullptr)
        return {};
    return QDir::toNativeSeparators(QString::fromStdU16String(chosen().choice.folder.u16string()));
}

bool applicationFolderReady()
{
    if (QCoreApplication::instance() == nullptr)
        return false;
    Chosen& made = chosen();
    if (made.choice.ready)
        return true;
    try {
        made.choice.picturesRefused = prepareAppFolder(made.choice.folder, made.exeFolder);
    } catch (const std::filesystem::filesystem_error&) {
        return false;  // said once at the start; the next slot tries again
    }
    made.choice.ready = true;
    standardErrorLines().tell(made.choice.folder.string() +
                              " takes the program's files now; the waiting records go there");
    const std::string pictures = !made.choice.picturesRefused.empty()
                                     ? made.choice.picturesRefused
                                     : missingPicturesNotice(made.choice.folder);
    if (!pictures.empty())
        standardErrorLines().tell(pictures);
    return true;
}

QString stripAddressSetting()
{
    if (QCoreApplication::instance() == nullptr)
        return {};
    const Chosen& made = chosen();
    const StripSettings settings = readStripSettings(settingsFileCandidates(
        made.exeFolder, made.choice.folder, processConfigFolderEnvironment()));
    static std::string lastNotice;
    if (!settings.notice.empty() && settings.notice != lastNotice)
        standardErrorLines().tell(settings.notice);
    lastNotice = settings.notice;
    return QString::fromStdString(settings.address);
}

}  // namespace kuvra
