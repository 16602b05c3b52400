#include "window/application_folder.h"

#include <QCoreApplication>
#include <QDir>

#include <filesystem>
#include <string>

#include "app/app_folder_choice.h"
#include "app/strip_settings.h"
#include "platform/notices.h"
#include "platform/user_lines.h"

namespace kuvra {
namespace {

struct Chosen {
    std::filesystem::path exeFolder;
    AppFolderChoice choice;
};

void tellMissingPictures(const std::filesystem::path& folder)
{
    const std::string line = missingPicturesNotice(folder);
    if (!line.empty())
        processNotices().tell(
            {NoticeCause::PicturesMissing, folder.string(), line, missingPicturesText(folder)});
}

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
            processNotices().tell({NoticeCause::FolderInstead, made.choice.folder.string(),
                                   made.choice.notice, made.choice.noticeText});
        if (!made.choice.picturesRefused.empty())
            standardErrorLines().tell(made.choice.picturesRefused);
        if (made.choice.ready)
            tellMissingPictures(made.choice.folder);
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
    if (!made.choice.picturesRefused.empty())
        standardErrorLines().tell(made.choice.picturesRefused);
    tellMissingPictures(made.choice.folder);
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
