#pragma once

#include <string>

namespace kuvra {

// Who may change what lies in a folder, as far as the system keeps such facts.
struct FolderAccess {
    bool known = false;  // false: the folder is missing, or the system has no owners and modes
    bool ownedByUser = false;
    bool groupWritable = false;
    bool othersWritable = false;
};

// What the system says of `folder` (links followed); `known` is false when it cannot tell.
FolderAccess folderAccess(const std::string& folder);

// Creates `folder` (and missing parents) so that only this user can enter it; an existing
// folder of this user's loses the access of group and others. Throws
// std::filesystem::filesystem_error when it cannot be created.
void makePrivateFolder(const std::string& folder);

}  // namespace kuvra
