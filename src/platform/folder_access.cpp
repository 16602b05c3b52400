// The rule on who may change a file or folder, the same on every system that keeps owners and
// modes; each system gathers the steps of a path itself (posix/folder_access.cpp).
#include "platform/folder_access.h"

namespace kuvra {
namespace {

constexpr std::uint32_t kGroupWrite = 0020;
constexpr std::uint32_t kOthersWrite = 0002;
constexpr std::uint32_t kSticky = 01000;

// Who besides the owner may write `mode`: "other users", "its group", or nothing.
const char* writersBesidesOwner(std::uint32_t mode)
{
    if ((mode & kOthersWrite) != 0)
        return "other users";
    if ((mode & kGroupWrite) != 0)
        return "its group";
    return nullptr;
}

}  // namespace

std::string othersCanChangeReason(const std::vector<PathStep>& steps, std::uint32_t user,
                                  PathTarget target)
{
    if (steps.empty())
        return "no path to check";
    // The steps whose own contents are used: the target and, for a file, the folder holding it.
    // Another user who may write there can put anything at the target's name.
    const std::size_t strict = target == PathTarget::File ? 2 : 1;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const PathStep& step = steps[i];
        if (i == 0 && (target == PathTarget::File ? !step.regular : !step.folder))
            return step.path +
                   (target == PathTarget::File ? " is not a regular file" : " is not a folder");
        if (i > 0 && !step.folder)
            return step.path + " is not a folder";
        if (step.owner != user && step.owner != 0)
            return step.path + " belongs to another user";
        const char* writers = writersBesidesOwner(step.mode);
        if (writers == nullptr)
            continue;
        if (!step.folder)
            return std::string(writers) + " can change " + step.path;
        // Further up, the sticky bit keeps others from renaming or removing the step below,
        // which is this user's or root's.
        if (i >= strict && (step.mode & kSticky) != 0)
            continue;
        return std::string(writers) + " can write into " + step.path;
    }
    return {};
}

}  // namespace kuvra
