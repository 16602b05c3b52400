// The folder-safety rule on this system's own files: modes set here, links followed to their end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folder_access.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

using kuvra::PathTarget;

std::string reasonFor(const fs::path& path, PathTarget target = PathTarget::File)
{
    return kuvra::othersCanChangeReason(path.string(), target);
}

void makeFile(const fs::path& path, mode_t mode)
{
    std::ofstream(path) << "#!/bin/sh\n";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(OthersCanChangeReasonOnDisk, ModesOfTheFileAndOfItsFolder)
{
    struct Case {
        mode_t folderMode;
        mode_t fileMode;
        std::string expected;  // with FOLDER or FILE for the paths
    };
    const Case cases[] = {
        {0755, 0755, ""},
        {0700, 0700, ""},
        {0775, 0755, "its group can write into FOLDER"},
        {0777, 0755, "other users can write into FOLDER"},
        {01777, 0755, "other users can write into FOLDER"},
        {0755, 0775, "its group can change FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderMode);
        SCOPED_TRACE(c.fileMode);
        kuvra::test::TempDir root;
        const fs::path folder = fs::canonical(root.path()) / "k";
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const fs::path file = folder / "kuvra-pane";
        makeFile(file, c.fileMode);
        std::string expected = c.expected;
        if (const auto at = expected.find("FOLDER"); at != std::string::npos)
            expected.replace(at, 6, folder.string());
        if (const auto at = expected.find("FILE"); at != std::string::npos)
            expected.replace(at, 4, file.string());
        EXPECT_EQ(reasonFor(file), expected);
    }
}

TEST(OthersCanChangeReasonOnDisk, LinksAreCheckedAtBothEnds)
{
    kuvra::test::TempDir root;
    const fs::path base = fs::canonical(root.path());
    const fs::path safe = base / "safe";
    const fs::path shared = base / "shared";
    fs::create_directory(safe);
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    makeFile(shared / "real", 0755);
    makeFile(safe / "real", 0755);

    // A link in a safe folder, to a file in a folder that others can write.
    fs::create_symlink(shared / "real", safe / "to-shared");
    EXPECT_EQ(reasonFor(safe / "to-shared"), "other users can write into " + shared.string());
    // A link in a folder that others can write, to a safe file: the link can be changed.
    fs::create_symlink(safe / "real", shared / "to-safe");
    EXPECT_EQ(reasonFor(shared / "to-safe"), "other users can write into " + shared.string());
    // A folder reached through a link is judged where it really is.
    fs::create_directory_symlink(shared, safe / "folder-link");
    EXPECT_EQ(reasonFor(safe / "folder-link" / "real"),
              "other users can write into " + shared.string());
    EXPECT_EQ(reasonFor(safe / "folder-link", PathTarget::Folder),
              "other users can write into " + shared.string());
    // A link within the safe folder to its own file is as safe as the file.
    fs::create_symlink("real", safe / "to-real");
    EXPECT_EQ(reasonFor(safe / "to-real"), "");
    // Nothing there: nothing to run.
    EXPECT_EQ(reasonFor(safe / "missing"), "");
    EXPECT_EQ(reasonFor(safe), safe.string() + " is not a regular file");
}

// As root, a file handed to an ordinary user, and a link to it: either would let that user
// change what root runs. As an ordinary user, root's own files are as safe as the user's.
TEST(OthersCanChangeReasonOnDisk, FilesOfAnotherUser)
{
    kuvra::test::TempDir root;
    const fs::path base = fs::canonical(root.path());
    const fs::path theirs = base / "theirs";
    makeFile(theirs, 0755);
    fs::create_symlink(theirs, base / "link");
    if (::geteuid() != 0) {
        EXPECT_EQ(reasonFor("/bin/sh"), "");
        return;  // handing a file to another user needs root: the root run checks the rest
    }
    ASSERT_EQ(::chown(theirs.c_str(), kuvra::test::kNobody, kuvra::test::kNobody), 0);
    EXPECT_EQ(reasonFor(theirs), theirs.string() + " belongs to another user");
    EXPECT_EQ(reasonFor(base / "link"), theirs.string() + " belongs to another user");
}

}  // namespace
