// Folder owners and modes on POSIX systems.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/folder_access.h"

namespace kuvra {

FolderAccess folderAccess(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    return {true, info.st_uid == ::geteuid(), (info.st_mode & S_IWGRP) != 0,
            (info.st_mode & S_IWOTH) != 0};
}

void makePrivateFolder(const std::string& folder)
{
    const std::filesystem::path path(folder);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    if (::mkdir(folder.c_str(), 0700) == 0)
        return;
    const int error = errno;
    struct stat info {};
    if (error != EEXIST || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::filesystem::filesystem_error("cannot create the folder", path,
                                                std::error_code(error, std::generic_category()));
    // A folder made by an earlier version with the umask's mode: the history is private.
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod(folder.c_str(), info.st_mode & 07700);
}

}  // namespace kuvra
