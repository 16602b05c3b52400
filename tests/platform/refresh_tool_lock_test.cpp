// kuvra-refresh beside the running program: while a copy holds the folder's lock, the tool
// leaves the log alone, since the copy appends to it between its own refreshes.
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "platform/single_instance.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

int runTool(const TempDir& dir, const std::string& errors)
{
    const std::string command =
        std::string(KUVRA_REFRESH_TOOL) + " '" + dir.path() + "' 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RefreshToolBesideTheProgram, LeavesTheLogOfARunningCopyAlone)
{
    TempDir dir;
    TempDir scratch;
    const std::string log = "2000010100001\r\n";
    writeFile(dir.file("Kuvra.log"), log);
    {
        // The lock as the running program holds it.
        LockFileInstance running(QString::fromStdString(dir.file("Kuvra.lock")));
        ASSERT_FALSE(running.anotherInstanceRunning());
        EXPECT_EQ(runTool(dir, scratch.file("errors")), 1);
        const std::string errors = readFile(scratch.file("errors"));
        EXPECT_NE(errors.find("Kuvra is running on " + dir.path()), std::string::npos) << errors;
        EXPECT_EQ(readFile(dir.file("Kuvra.log")), log);
        EXPECT_FALSE(test::exists(dir.file("Kuvra.html")));
    }
    // The copy has ended: the tool refreshes (the record of 2000 is outside the 91 days).
    EXPECT_EQ(runTool(dir, scratch.file("errors")), 0) << readFile(scratch.file("errors"));
    EXPECT_EQ(readFile(dir.file("Kuvra.log")), "");
}

}  // namespace
}  // namespace kuvra
