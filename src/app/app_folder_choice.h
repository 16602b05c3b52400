#pragma once

#include <filesystem>
#include <string>

#include "platform/folder_access.h"

namespace kuvra {

// The environment variables that name a per-user data folder, in UTF-8. An empty text means unset.
struct DataFolderEnvironment {
    std::string xdgDataHome;
    std::string home;
    std::string localAppData;  // Windows: the user's local application data folder
};

// The file that `cmake --install` (and so the Debian package) puts beside an installed program.
// Its presence marks the program folder as shared by all users, even when the current user,
// root for example, could write into it.
inline constexpr const char* kInstalledMarkerName = "kuvra-installed";

// The pictures the chart page names; they must lie in the application folder.
inline constexpr const char* kSlotPictureNames[] = {"0.gif", "1.gif"};

// The application folder: `exeFolder` while the program may keep its files there (a portable
// copy, the build tree); otherwise the per-user data folder, the first of $XDG_DATA_HOME/kuvra,
// %LOCALAPPDATA%\Kuvra (Windows) and $HOME/.local/share/kuvra whose variable names an absolute
// folder. Returns `exeFolder` when none does, as there is nowhere better.
std::filesystem::path chooseAppFolder(const std::filesystem::path& exeFolder, bool exeFolderUsable,
                                      const DataFolderEnvironment& environment);

// True when a new file can be created in `folder` (tried, then removed again); false when the
// folder is missing, read-only for this user, or the system refuses for any other reason.
bool folderAcceptsFiles(const std::filesystem::path& folder);

// Why a folder with `access` must not hold this user's files: another user owns it, or others
// can write into it (and so put a link at one of the program's names). Empty when it may.
std::string sharedFolderReason(const FolderAccess& access);

// True when `exeFolder` holds a program installed for all users (the installed marker is there).
bool isInstalledProgramFolder(const std::filesystem::path& exeFolder);

// Creates `appFolder` when missing (private to the user) and copies each slot picture from
// `exeFolder` into it when the copy there is missing or older than the program's own; a newer copy
// (the user's) is kept. Pictures missing from `exeFolder` are skipped. Does nothing when both
// folders are the same. Throws std::filesystem::filesystem_error when the folder or a picture
// cannot be written.
void prepareAppFolder(const std::filesystem::path& appFolder,
                      const std::filesystem::path& exeFolder);

// Everything start-up needs: picks the folder for `exeFolder` (unusable when installed, shared
// with others or not writable), prepares it and returns it. When `notice` is given and a shared
// folder was passed over, it receives one line that says so and why. Throws as
// prepareAppFolder does.
std::filesystem::path resolveAppFolder(const std::filesystem::path& exeFolder,
                                       const DataFolderEnvironment& environment,
                                       std::string* notice = nullptr);

// The same with the process's own environment.
std::filesystem::path resolveAppFolder(const std::filesystem::path& exeFolder,
                                       std::string* notice = nullptr);

// XDG_DATA_HOME, HOME and LOCALAPPDATA as this process sees them.
DataFolderEnvironment processDataFolderEnvironment();

}  // namespace kuvra
