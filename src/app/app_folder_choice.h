#pragma once

#include <filesystem>
#include <string>

#include "platform/folder_access.h"

namespace kuvra {

// The path a UTF-8 text names (the environment's values, the command line's): a plain
// std::string would be read in the system's code page.
std::filesystem::path pathFromUtf8(const std::string& text);
// Whether an environment variable's value names a folder: the XDG base directory rules ignore a
// relative value; so do we, for HOME and the others as well.
bool namesFolder(const std::string& value);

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
// Why a new file cannot be created in `folder`, as the system says it ("Read-only file
// system", ...); empty when it can. The file tried has a name no longer than the program's own
// files have, so a folder whose path leaves room for them is never refused for its length.
std::string folderWriteRefusal(const std::filesystem::path& folder);

// Why a folder with `access` must not hold this user's files: another user owns it, or others
// can write into it (and so put a link at one of the program's names). Empty when it may.
std::string sharedFolderReason(const FolderAccess& access);

// True when `exeFolder` holds a program installed for all users (the installed marker is there).
bool isInstalledProgramFolder(const std::filesystem::path& exeFolder);

// Creates `appFolder` when missing (private to the user) and copies each slot picture from
// `exeFolder` into it when the copy there is missing or older than the program's own; a newer copy
// (the user's) is kept. Only regular files are copied, opened without following a link; pictures
// missing from `exeFolder` (or a link or anything else at their names) are skipped. Nothing is
// copied from an `exeFolder` that someone other than the user and root could change
// (othersCanChangeReason): the one line returned says so, and why; empty otherwise. Does nothing
// when both folders are the same. Throws std::filesystem::filesystem_error when the folder or a
// picture cannot be written.
std::string prepareAppFolder(const std::filesystem::path& appFolder,
                             const std::filesystem::path& exeFolder);

// Which folder the program takes for `exeFolder`, before anything is made in it.
struct AppFolderPick {
    std::filesystem::path folder;
    bool installed = false;  // `exeFolder` holds a program installed for all users
    // Why the program's own folder beside it is passed over ("it belongs to another user", "it
    // is not writable (...)"); empty when it is used, or when installed.
    std::string passedOver;
    // The same in Japanese (UTF-8), for the desktop's notice.
    std::string passedOverText;
};

// The choice that chooseAndPrepareAppFolder makes, with nothing made or copied: for the tools
// that only read the program's files. (Whether `exeFolder` takes files is tried with a file of a
// name of its own, removed again at once.)
AppFolderPick pickAppFolder(const std::filesystem::path& exeFolder,
                            const DataFolderEnvironment& environment);

// The program's name in its folder ("kuvra", "Kuvra.exe" on Windows).
extern const char* const kProgramFileName;

// The folder of the program that a tool in `toolFolder` belongs to: `toolFolder` /
// `installedRelative` where a program installed for all users lies there (lib/kuvra seen from
// bin/, whose `kuvra` is only the launcher), else `toolFolder` itself where the program lies
// beside it (a portable copy, the build tree). Empty when neither holds the program.
std::filesystem::path programFolderOfTool(const std::filesystem::path& toolFolder,
                                          const std::filesystem::path& installedRelative);

// The folder the program keeps its files in, and what the user is told of it.
struct AppFolderChoice {
    std::filesystem::path folder;
    // False when the folder could not be made or its pictures not copied (a full or read-only
    // home): records wait in memory, and prepareAppFolder is to be tried again at each slot. The
    // program never falls back to a folder it passed over.
    bool ready = true;
    // One line when the user's own folder beside the program is passed over (and why, and which
    // folder is used instead), when the folder is not ready (and why), or when a shared folder
    // is used for want of another; empty otherwise.
    std::string notice;
    // One line when the pictures were not copied from a folder that others could change
    // (prepareAppFolder); empty otherwise.
    std::string picturesRefused;
    // The same for the desktop's notice, in Japanese (UTF-8); empty when `notice` is.
    std::string noticeText;
};

// Picks the folder for `exeFolder` (unusable when installed, shared with others or not
// writable) and prepares it. Never throws.
AppFolderChoice chooseAndPrepareAppFolder(const std::filesystem::path& exeFolder,
                                          const DataFolderEnvironment& environment);

// The slot pictures missing from `folder`, and the one line that says what that does to the
// chart; empty when both are there.
std::string missingPicturesNotice(const std::filesystem::path& folder);
// The same for the desktop's notice, in Japanese (UTF-8), naming the folder they belong in.
std::string missingPicturesText(const std::filesystem::path& folder);

// Everything start-up needs: picks the folder for `exeFolder` (unusable when installed, shared
// with others or not writable), prepares it and returns it. When `notice` is given it receives
// the choice's notice. Never throws: a folder that is not ready is returned all the same.
std::filesystem::path resolveAppFolder(const std::filesystem::path& exeFolder,
                                       const DataFolderEnvironment& environment,
                                       std::string* notice = nullptr);

// The same with the process's own environment.
std::filesystem::path resolveAppFolder(const std::filesystem::path& exeFolder,
                                       std::string* notice = nullptr);

// XDG_DATA_HOME, HOME and LOCALAPPDATA as this process sees them.
DataFolderEnvironment processDataFolderEnvironment();

}  // namespace kuvra
