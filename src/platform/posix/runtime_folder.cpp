// The private runtime folder and the limit of open files on POSIX systems.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/runtime_folder.h"

namespace kuvra {
namespace {

std::string fromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Why `info` is not this user's private folder; empty when it is. `strict`: group and others
// may not even enter it (a folder of the program's own); else they may only not write into it
// (the session's runtime folder, which the system made).
std::string privateFolderFault(const struct stat& info, bool strict)
{
    if (S_ISLNK(info.st_mode))
        return "it is a link";
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(info.st_uid);
    if ((info.st_mode & (strict ? 077 : 022)) != 0)
        return "others may " + std::string(strict ? "enter" : "write into") + " it";
    return {};
}

}  // namespace

RuntimeFolder privateRuntimeFolder()
{
    const std::string session = fromEnvironment("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!session.empty() && session.front() == '/' && ::lstat(session.c_str(), &info) == 0 &&
        privateFolderFault(info, false).empty())
        return {session, {}};
    std::string temporary = fromEnvironment("TMPDIR");
    if (temporary.empty() || temporary.front() != '/')
        temporary = "/tmp";
    while (temporary.size() > 1 && temporary.back() == '/')
        temporary.pop_back();
    const std::string folder = temporary + "/kuvra-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {{}, "cannot make the private folder " + folder + " (" + std::strerror(errno) + ")"};
    if (::lstat(folder.c_str(), &info) != 0)
        return {{}, "cannot read the private folder " + folder + " (" + std::strerror(errno) + ")"};
    if (const std::string fault = privateFolderFault(info, true); !fault.empty())
        return {{}, folder + " is not this user's private folder: " + fault};
    return {folder, {}};
}

std::string settleRuntimeFolder()
{
    if (!fromEnvironment("XDG_RUNTIME_DIR").empty())
        return {};
    const RuntimeFolder folder = privateRuntimeFolder();
    if (folder.path.empty())
        return folder.refusal;
    ::setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
    return {};
}

void raiseOpenFileLimit()
{
    // Far more than the program ever opens; a limit without end would make the libraries that
    // walk every possible descriptor (before an exec, say) walk millions.
    constexpr rlim_t kEnough = 65536;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted =
        limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kEnough ? kEnough : limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace kuvra
