#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// One name on the way to a file or folder, as the system keeps it (a link not followed).
struct PathStep {
    std::string path;
    bool folder = false;
    bool regular = false;  // a regular file; false for a folder, a link, a FIFO, a device
    std::uint32_t owner = 0;
    std::uint32_t mode = 0;  // the permission bits with the sticky bit (07777)
};

// What a path leads to, for the rule on who may change it.
enum class PathTarget {
    File,   // a file to be run, loaded or copied
    Folder  // a folder whose files are run, loaded or copied
};

// Why someone other than `user` and root could change what `steps` lead to, naming the path that
// lets them; empty when no one else can. `steps` are the target first, then each folder that
// holds the step before it, up to the root folder. The target must be a regular file (or a
// folder), owned by `user` or root, that no one else may write; the same holds for the folder
// that holds a file. A folder further up may be writable by others only with the sticky bit:
// they cannot then rename or remove what they do not own, and every step below it is owned by
// `user` or root.
std::string othersCanChangeReason(const std::vector<PathStep>& steps, std::uint32_t user,
                                  PathTarget target);

// The same rule for `path` on this system, for this process's user: the folder that holds it is
// resolved (links followed, the resolved path is checked), the name itself is not followed; when
// it is a link, the file it leads to is checked as well. Empty when nothing stands at `path` and
// on systems that keep no owners and modes; otherwise a reason as above, or why the path could
// not be checked.
std::string othersCanChangeReason(const std::string& path, PathTarget target);

}  // namespace kuvra
