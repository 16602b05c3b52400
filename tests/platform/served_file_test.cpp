// Files handed out as they are, against the real things that can stand at their names: a link
// to a file, a dangling link, a link to /dev/zero, a FIFO nobody writes to, a folder, a device,
// a file over the cap.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/served_file.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace kuvra {
namespace {

// Opens real file system objects through openServedFile and checks that each gives either a
// readable file or a refusal with the right reason. readAll drains an opened file, so the first
// test can compare its whole contents. The second test runs a table of paths under one cap, and
// the third repeats the opening without privileges on a file whose mode forbids reading.
std::string readAll(ServedFile& file)
{
    std::string bytes;
    // Smaller than the test file on purpose: 19 bytes need at least three reads, such as 7, 7 and
    // 5.
    char buffer[7];
    for (;;) {
        const std::ptrdiff_t got = file.read(buffer, sizeof buffer);
        // Zero is the end of the file and a negative count a failure; both end the loop, but only
        // the failure is reported.
        if (got <= 0) {
            EXPECT_EQ(got, 0);
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

TEST(ServedFile, ARegularFileIsReadWhole)
{
    test::TempDir dir;
    test::writeFile(dir.file("0.gif"), "GIF89a and the rest");
    // The text is exactly 19 bytes long, so the cap is inclusive.
    ServedFileOpening opening = openServedFile(dir.file("0.gif"), 19);
    ASSERT_TRUE(opening.file);
    EXPECT_EQ(opening.refusal, ServedFileRefusal::None);
    EXPECT_EQ(opening.file->size(), 19u);
    EXPECT_EQ(readAll(*opening.file), "GIF89a and the rest");
}

TEST(ServedFile, AnythingButARegularFileUnderTheCapIsRefusedAtOnce)
{
    test::TempDir dir;
    const std::string secret = dir.file("secret");
    test::writeFile(secret, "not for the page");
    // One byte over the cap of 100 used below.
    test::writeFile(dir.file("big"), std::string(101, 'x'));
    ASSERT_EQ(::symlink(secret.c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);  // nobody writes: an open would wait
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);

    // The link to /dev/zero is refused as a link, the device itself as not regular. The last path
    // uses a regular file as if it were a folder, which counts as missing.
    const struct {
        std::string path;
        ServedFileRefusal refusal;
    } cases[] = {
        {dir.file("link"), ServedFileRefusal::Link},
        {dir.file("dangling"), ServedFileRefusal::Link},
        {dir.file("zero"), ServedFileRefusal::Link},
        {dir.file("fifo"), ServedFileRefusal::NotRegular},
        {dir.file("folder"), ServedFileRefusal::NotRegular},
        {"/dev/zero", ServedFileRefusal::NotRegular},
        {dir.file("big"), ServedFileRefusal::TooLarge},
        {dir.file("missing"), ServedFileRefusal::Missing},
        {dir.file("secret/below"), ServedFileRefusal::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ServedFileOpening opening = openServedFile(c.path, 100);
        EXPECT_FALSE(opening.file);
        EXPECT_EQ(opening.refusal, c.refusal);
    }
    EXPECT_EQ(test::readFile(secret), "not for the page");
}

TEST(ServedFile, AFileTheUserMayNotReadIsRefused)
{
    test::TempDir dir;
    test::writeFile(dir.file("closed"), "x");
    ASSERT_EQ(::chmod(dir.file("closed").c_str(), 0), 0);
    // Other accounts must be able to pass through the folder, so that the refusal comes from the
    // file's own mode.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Root may read a file whatever its mode, so the opening runs unprivileged and hands its
    // verdict back as 0 or 1.
    const int result = test::runUnprivileged([&] {
        const ServedFileOpening opening = openServedFile(dir.file("closed"), 100);
        return !opening.file && opening.refusal == ServedFileRefusal::Unreadable ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace kuvra
