// Folders on Windows: access is a matter of access control lists, not of owners and modes, and
// the per-user data folder is private to its user already.
#include <filesystem>

#include "platform/folder_access.h"

namespace kuvra {

FolderAccess folderAccess(const std::string&)
{
    return {};
}

void makePrivateFolder(const std::string& folder)
{
    std::filesystem::create_directories(std::filesystem::u8path(folder));
}

}  // namespace kuvra

namespace kuvra {

// Access control lists are not owners and modes; the program's install location and the
// per-user folders are protected by the system's own lists.
std::string othersCanChangeReason(const std::string&, PathTarget)
{
    return {};
}

}  // namespace kuvra
