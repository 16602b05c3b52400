// Folder owners and modes on POSIX systems.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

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

namespace {

PathStep stepOf(const std::string& path, const struct stat& info)
{
    return {path, S_ISDIR(info.st_mode), S_ISREG(info.st_mode),
            static_cast<std::uint32_t>(info.st_uid),
            static_cast<std::uint32_t>(info.st_mode & 07777)};
}

// The path with every link resolved; empty when it cannot be, with `why` set unless nothing
// stands there.
std::string resolved(const std::string& path, std::string& why)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (!real) {
        const int error = errno;
        why = error == ENOENT ? std::string()
                              : "cannot resolve " + path + ": " + std::strerror(error);
        return {};
    }
    return real.get();
}

// The steps of `folder` (resolved already) and of every folder above it, up to the root folder.
bool addFolders(std::string folder, std::vector<PathStep>& steps, std::string& why)
{
    for (;;) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) {
            why = "cannot look at " + folder + ": " + std::strerror(errno);
            return false;
        }
        steps.push_back(stepOf(folder, info));
        const std::string parent = std::filesystem::path(folder).parent_path().string();
        if (parent.empty() || parent == folder)
            return true;
        folder = parent;
    }
}

// The rule for a file whose folder is resolved already.
std::string fileReason(const std::string& folder, const std::string& name, bool& isLink)
{
    const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat info {};
    isLink = false;
    if (::lstat(path.c_str(), &info) != 0) {
        const int error = errno;
        return error == ENOENT ? std::string()
                               : "cannot look at " + path + ": " + std::strerror(error);
    }
    std::vector<PathStep> steps{stepOf(path, info)};
    // The link's target is checked on its own; the link itself only by who could replace it.
    isLink = S_ISLNK(info.st_mode);
    if (isLink) {
        steps.front().regular = true;
        steps.front().mode = 0;
    }
    std::string why;
    if (!addFolders(folder, steps, why))
        return why;
    return othersCanChangeReason(steps, static_cast<std::uint32_t>(::geteuid()), PathTarget::File);
}

}  // namespace

std::string othersCanChangeReason(const std::string& path, PathTarget target)
{
    const std::filesystem::path given(path);
    std::string why;
    if (target == PathTarget::Folder) {
        const std::string folder = resolved(path, why);
        if (folder.empty())
            return why;
        std::vector<PathStep> steps;
        if (!addFolders(folder, steps, why))
            return why;
        return othersCanChangeReason(steps, static_cast<std::uint32_t>(::geteuid()), target);
    }
    const std::string parent = given.has_parent_path() ? given.parent_path().string() : ".";
    const std::string folder = resolved(parent, why);
    if (folder.empty())
        return why;
    bool isLink = false;
    why = fileReason(folder, given.filename().string(), isLink);
    if (!why.empty() || !isLink)
        return why;
    const std::string file = resolved(path, why);
    if (file.empty())
        return why;
    const std::filesystem::path real(file);
    why = fileReason(real.parent_path().string(), real.filename().string(), isLink);
    return why;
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
