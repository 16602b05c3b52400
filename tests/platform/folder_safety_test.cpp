// Who may change a file the program runs or copies: the rule over the steps of a path, and the
// same rule on this system's own folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/folder_access.h"

namespace {

using kuvra::PathStep;
using kuvra::PathTarget;

// Checks the folder-safety rule on made-up paths, without touching the disk. Each path is a list
// of steps, from the item itself up towards the root, with an owner and mode for each, and is
// judged on behalf of kUser. The rule answers with text: empty when nobody else can change the
// item, otherwise a reason that names the offending step. The table pairs such lists with the
// exact text, and one loop compares them all.
constexpr std::uint32_t kUser = 1000;
constexpr std::uint32_t kOther = 1001;

PathStep file(std::string path, std::uint32_t owner, std::uint32_t mode, bool regular = true)
{
    // The fields are filled by position: the first flag says whether the step is a folder, the
    // second whether it is a regular file. Swapping them would still compile.
    return {std::move(path), false, regular, owner, mode};
}

PathStep folder(std::string path, std::uint32_t owner, std::uint32_t mode)
{
    // A folder is never a regular file, so that flag is fixed here.
    return {std::move(path), true, false, owner, mode};
}

struct RuleCase {
    const char* what;
    // The order matters: the item comes first and each following step is the folder that holds the
    // one before.
    std::vector<PathStep> steps;
    // File wants a regular file as the first step, Folder wants a folder. With Folder, the first
    // step is itself the place that must not be writable by others.
    PathTarget target;
    std::string expected;  // empty: no one else can change it
};

TEST(OthersCanChangeReason, FollowsTheRuleOverEachStepUpToTheRoot)
{
    const PathStep root = folder("/", 0, 0755);
    // The sticky bit (01000) keeps users from renaming or removing each other's entries, so this
    // folder is harmless above the user's own /tmp/k. It is no excuse for the folder that directly
    // holds the file, where others can still add files.
    const PathStep tmp = folder("/tmp", 0, 01777);
    // Where several things are wrong, the expected text fixes which is told. The kOther file in a
    // 1777 folder is reported for its owner, before its folder is looked at. Mode 0777 lets both
    // group and others write, and others are named; 0775 leaves only the group. Tight modes do not
    // help when the owner is wrong: 0600 owned by kOther still fails, as an owner can change the
    // mode.
    const std::vector<RuleCase> cases = {
        {"the user's own folder, 0755",
         {file("/h/u/k/kuvra-pane", kUser, 0755), folder("/h/u/k", kUser, 0755),
          folder("/h/u", kUser, 0700), folder("/h", 0, 0755), root},
         PathTarget::File,
         ""},
        {"an install location of root's",
         {file("/usr/lib/kuvra/kuvra-pane", 0, 0755), folder("/usr/lib/kuvra", 0, 0755),
          folder("/usr/lib", 0, 0755), folder("/usr", 0, 0755), root},
         PathTarget::File,
         ""},
        {"a folder its group can write, 0775",
         {file("/k/kuvra-pane", kUser, 0755), folder("/k", kUser, 0775), root},
         PathTarget::File,
         "its group can write into /k"},
        {"a folder every user can write, 0777",
         {file("/k/kuvra-pane", kUser, 0755), folder("/k", kUser, 0777), root},
         PathTarget::File,
         "other users can write into /k"},
        {"a sticky folder every user can write, 1777, holding the file",
         {file("/k/kuvra-pane", 0, 0755), folder("/k", 0, 01777), root},
         PathTarget::File,
         "other users can write into /k"},
        {"a file another user put in a 1777 folder",
         {file("/k/kuvra-pane", kOther, 0755), folder("/k", 0, 01777), root},
         PathTarget::File,
         "/k/kuvra-pane belongs to another user"},
        {"a file that every user can write",
         {file("/k/kuvra-pane", kUser, 0757), folder("/k", kUser, 0755), root},
         PathTarget::File,
         "other users can change /k/kuvra-pane"},
        {"a file of another user's (a link's target)",
         {file("/o/secret", kOther, 0600), folder("/o", kOther, 0700), root},
         PathTarget::File,
         "/o/secret belongs to another user"},
        {"not a regular file",
         {file("/k/kuvra-pane", kUser, 0755, false), folder("/k", kUser, 0755), root},
         PathTarget::File,
         "/k/kuvra-pane is not a regular file"},
        {"a folder of the user's under a sticky /tmp",
         {file("/tmp/k/kuvra-pane", kUser, 0755), folder("/tmp/k", kUser, 0700), tmp, root},
         PathTarget::File,
         ""},
        {"a folder further up that others can write, without the sticky bit",
         {file("/s/k/kuvra-pane", kUser, 0755), folder("/s/k", kUser, 0755), folder("/s", 0, 0777),
          root},
         PathTarget::File,
         "other users can write into /s"},
        {"a folder further up that belongs to another user",
         {file("/h/o/k/kuvra-pane", 0, 0755), folder("/h/o/k", 0, 0755),
          folder("/h/o", kOther, 0755), folder("/h", 0, 0755), root},
         PathTarget::File,
         "/h/o belongs to another user"},
        {"pictures' folder of the user's",
         {folder("/h/u/k", kUser, 0755), folder("/h/u", kUser, 0755), folder("/h", 0, 0755), root},
         PathTarget::Folder,
         ""},
        {"pictures' folder, 1777",
         {folder("/k", 0, 01777), root},
         PathTarget::Folder,
         "other users can write into /k"},
        {"pictures' folder, 0777 under /tmp",
         {folder("/tmp/k", kUser, 0777), tmp, root},
         PathTarget::Folder,
         "other users can write into /tmp/k"},
        {"pictures' folder of another user's",
         {folder("/h/o", kOther, 0755), folder("/h", 0, 0755), root},
         PathTarget::Folder,
         "/h/o belongs to another user"},
        {"a file where a folder should be",
         {file("/k", kUser, 0644)},
         PathTarget::Folder,
         "/k is not a folder"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Steps owned by kUser or by 0 (root) are accepted, those of kOther are not.
        EXPECT_EQ(kuvra::othersCanChangeReason(c.steps, kUser, c.target), c.expected);
    }
}

}  // namespace
