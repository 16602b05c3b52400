#include "app/app_folder_choice.h"

#include <atomic>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/process_environment.h"

namespace fs = std::filesystem;

namespace kuvra {
namespace {

// The variables hold UTF-8; a plain std::string would be read in the system's code page.
fs::path pathFromUtf8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

// The XDG base directory rules ignore a relative value; so do we, for HOME as well.
bool namesFolder(const std::string& value)
{
    return !value.empty() && pathFromUtf8(value).is_absolute();
}

std::string uniqueSuffix()
{
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    return std::to_string(device()) + "-" + std::to_string(counter++);
}

// Copies through a temporary name and a rename, so that an interrupted copy never leaves a cut
// picture under the real name. The copy gets the source's time, which marks it as up to date.
void copyPicture(const fs::path& source, const fs::path& target)
{
    const fs::path temporary =
        target.parent_path() / (target.filename().string() + ".tmp-" + uniqueSuffix());
    try {
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
        fs::last_write_time(temporary, fs::last_write_time(source));
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

bool pictureIsCurrent(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    const auto targetTime = fs::last_write_time(target, error);
    if (error) {
        return false;  // missing or unreadable: copy it
    }
    return targetTime >= fs::last_write_time(source);
}

}  // namespace

fs::path chooseAppFolder(const fs::path& exeFolder, bool exeFolderUsable,
                         const DataFolderEnvironment& environment)
{
    if (exeFolderUsable) {
        return exeFolder;
    }
    if (namesFolder(environment.xdgDataHome)) {
        return pathFromUtf8(environment.xdgDataHome) / "kuvra";
    }
    if (namesFolder(environment.localAppData)) {
        return pathFromUtf8(environment.localAppData) / "Kuvra";
    }
    if (namesFolder(environment.home)) {
        return pathFromUtf8(environment.home) / ".local" / "share" / "kuvra";
    }
    return exeFolder;
}

bool folderAcceptsFiles(const fs::path& folder)
{
    const fs::path probe = folder / (".kuvra-write-test-" + uniqueSuffix());
    bool created = false;
    {
        // Open without truncating anything: the name is new, and ofstream creates it.
        std::ofstream file(probe, std::ios::binary | std::ios::app);
        created = file.is_open();
    }
    if (created) {
        std::error_code ignored;
        fs::remove(probe, ignored);
    }
    return created;
}

std::string sharedFolderReason(const FolderAccess& access)
{
    if (!access.known)
        return {};
    if (!access.ownedByUser)
        return "it belongs to another user";
    if (access.othersWritable)
        return "other users can write into it";
    if (access.groupWritable)
        return "its group can write into it";
    return {};
}

bool isInstalledProgramFolder(const fs::path& exeFolder)
{
    std::error_code error;
    return fs::is_regular_file(exeFolder / kInstalledMarkerName, error);
}

void prepareAppFolder(const fs::path& appFolder, const fs::path& exeFolder)
{
    std::error_code error;
    if (fs::equivalent(appFolder, exeFolder, error)) {
        return;
    }
    makePrivateFolder(appFolder.string());
    for (const char* name : kSlotPictureNames) {
        const fs::path source = exeFolder / name;
        if (!fs::is_regular_file(source, error)) {
            continue;
        }
        const fs::path target = appFolder / name;
        if (!pictureIsCurrent(source, target)) {
            copyPicture(source, target);
        }
    }
}

fs::path resolveAppFolder(const fs::path& exeFolder, const DataFolderEnvironment& environment,
                          std::string* notice)
{
    const bool installed = isInstalledProgramFolder(exeFolder);
    const std::string shared =
        installed ? std::string() : sharedFolderReason(folderAccess(exeFolder.string()));
    const bool usable = !installed && shared.empty() && folderAcceptsFiles(exeFolder);
    const fs::path folder = chooseAppFolder(exeFolder, usable, environment);
    prepareAppFolder(folder, exeFolder);
    if (notice != nullptr && !shared.empty()) {
        *notice = folder == exeFolder
                      ? "Kuvra: keeping its files in " + exeFolder.string() + " although " +
                            shared + ": no per-user data folder is known (HOME is not set)"
                      : "Kuvra: not keeping its files in " + exeFolder.string() + ": " + shared +
                            "; using " + folder.string() + " instead";
    }
    return folder;
}

fs::path resolveAppFolder(const fs::path& exeFolder, std::string* notice)
{
    return resolveAppFolder(exeFolder, processDataFolderEnvironment(), notice);
}

DataFolderEnvironment processDataFolderEnvironment()
{
    return {environmentVariable("XDG_DATA_HOME"), environmentVariable("HOME"),
            environmentVariable("LOCALAPPDATA")};
}

}  // namespace kuvra
