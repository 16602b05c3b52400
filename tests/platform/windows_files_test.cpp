// The Windows file system through the real API: a log that another program holds open without
// sharing, a read-only log, and the system's own texts in the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/log_replacement.h"
#include "app/refresh_job.h"
#include "platform/file_system.h"
#include "recording/sampler.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"
#include "support/windows_helpers.h"

namespace kuvra {
namespace {

using test::FakeClock;
using test::FakeScreenSaver;
using test::HeldOpen;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The reason a FileError gives for `error`: the system's message, without its full stop and
// line end.
void expectSystemReason(const std::string& reason, DWORD error)
{
    const std::string message = test::utf8FromWide(test::systemMessage(error));
    ASSERT_FALSE(message.empty());
    EXPECT_FALSE(reason.empty());
    // Searching only at position 0 makes this a prefix test: from "Access is denied.\r\n" the
    // reason "Access is denied" gives 0. An empty reason would match as well, so the check for
    // emptiness has to come first.
    EXPECT_EQ(message.rfind(reason, 0), 0u)
        << "reason \"" << reason << "\", system \"" << message << "\"";
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    EXPECT_NE(reason.back(), '.') << reason;
    EXPECT_NE(reason.back(), ' ') << reason;
    // This stop takes several bytes in UTF-8, so the look at the last single byte above cannot
    // find it.
    EXPECT_FALSE(reason.ends_with("\u3002")) << reason;  // the Japanese full stop
    // UTF-8 like the paths beside it, whatever the system's code page.
    EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reason.data(),
                                  static_cast<int>(reason.size()), nullptr, 0),
              0)
        << reason;
}

// The system's message for `error` without its line end and full stop ("." or "。").
std::string withoutEnd(DWORD error)
{
    std::string message = test::utf8FromWide(test::systemMessage(error));
    // The order matters: the line end hides the full stop, so it goes first. "Access is
    // denied.\r\n" becomes "Access is denied." and then "Access is denied". The size is counted in
    // bytes, so a Japanese full stop goes whole.
    for (const char* end : {"\r\n", ".", "\u3002"})
        if (message.ends_with(end))
            message.erase(message.size() - std::string(end).size());
    return message;
}

TEST(WindowsFiles, ALogHeldWithoutSharingKeepsTheRecordWaitingUntilItIsFree)
{
    TempDir dir;
    const std::string log = dir.file("Kuvra.log");
    writeFile(log, "2024020309000\r\n");
    FakeClock clock({2024, 2, 3, 9, 5, 0});
    FakeScreenSaver screenSaver;
    Sampler sampler(screenSaver, nativeFileSystem(), log);
    {
        // The hold lasts as long as this object, so the block sets its span. Reading the log back
        // has to wait until after the closing brace.
        HeldOpen other(KUVRA_HOLD_OPEN, log);
        sampler.record(clock.now());
        EXPECT_EQ(sampler.pendingCount(), 1u);
        ASSERT_TRUE(sampler.lastError().has_value());
        EXPECT_NE(sampler.lastError()->find(log), std::string::npos) << *sampler.lastError();
        // The error text carries the reason without its end, so the system's message is trimmed
        // before it is looked for.
        EXPECT_NE(sampler.lastError()->find(withoutEnd(ERROR_SHARING_VIOLATION)), std::string::npos)
            << *sampler.lastError();
        // Still held at the next slot: both records wait, the log is as it was.
        clock.set({2024, 2, 3, 9, 10, 0});
        sampler.record(clock.now());
        EXPECT_EQ(sampler.pendingCount(), 2u);
    }
    EXPECT_EQ(readFile(log), "2024020309000\r\n");
    clock.set({2024, 2, 3, 9, 15, 0});
    // Nothing tells the sampler that the log is free again; the next record finds out. It takes
    // the two waiting records along, and the log gets 09:05, 09:10 and 09:15 in the order they
    // were taken.
    sampler.record(clock.now());
    EXPECT_EQ(sampler.pendingCount(), 0u);
    EXPECT_FALSE(sampler.lastError().has_value());
    EXPECT_EQ(readFile(log),
              "2024020309000\r\n2024020309050\r\n2024020309100\r\n2024020309150\r\n");
}

TEST(WindowsFiles, ARefreshOfAHeldLogFailsAndLeavesItWhole)
{
    TempDir dir;
    const RefreshPaths paths{dir.file("Kuvra.log"), dir.file("Kuvra.html"), dir.file("Kuvra.swp")};
    // These records are already in order and free of damage, so compacting them gives the same
    // bytes. That is why one string serves for the check after the failure and for the one after
    // the success.
    const std::string records = "2024020309000\r\n2024020309051\r\n";
    writeFile(paths.log, records);
    FakeClock clock({2024, 2, 3, 9, 7, 0});
    RefreshJob refresh(clock, nativeFileSystem(), paths, nullptr, {.runEvents = [] {}});
    {
        HeldOpen other(KUVRA_HOLD_OPEN, paths.log);
        const RefreshResult result = refresh.run();
        EXPECT_EQ(result.status, RefreshResult::Status::Failed);
        EXPECT_FALSE(result.logReplaced);
        EXPECT_NE(result.error.find(paths.log), std::string::npos) << result.error;
    }
    EXPECT_EQ(readFile(paths.log), records);
    // The failed run must also clear away whatever it had prepared beside the log; an empty list
    // means that no temporary is left.
    EXPECT_EQ(test::temporariesOf(paths.log), std::vector<std::string>{});
    // Once the other program lets go, the next refresh compacts it as usual.
    EXPECT_EQ(refresh.run().status, RefreshResult::Status::Done);
    EXPECT_EQ(readFile(paths.log), records);
}

TEST(WindowsFiles, ReplacingAHeldTargetFailsWithTheSystemsReasonAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string swap = dir.file("Kuvra.swp");
    const std::string log = dir.file("Kuvra.log");
    writeFile(swap, "2024020309050\r\n");
    writeFile(log, "old\r\n");
    {
        HeldOpen other(KUVRA_HOLD_OPEN, log);
        try {
            // The arguments are the source and then the target. Only the target is held, so the
            // new contents can be read and the failure comes from the log's side.
            replaceDurably(nativeFilePrimitives(), swap, log);
            ADD_FAILURE() << "replaced a file that another program holds";
        } catch (const FileError& error) {
            // The error must name the target, not the source or a temporary the caller has never
            // heard of. A held file does exist, so the kind is not NotFound.
            EXPECT_EQ(error.path(), log);
            EXPECT_EQ(error.kind(), FileError::Kind::Other);
        }
    }
    EXPECT_EQ(readFile(log), "old\r\n");
    EXPECT_EQ(test::temporariesOf(log), std::vector<std::string>{});
}

// The number of names the file at `path` has.
DWORD linksOf(const std::string& path)
{
    // An access of 0 asks for the file's attributes only, and sharing everything keeps this look
    // from getting in the way of other handles to the file.
    const HANDLE file = CreateFileW(test::wideFromUtf8(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // An existing file has at least one name, so 0 can stand for a file that could not be opened
    // or queried, and a comparison with 1 then fails.
    return known ? info.nNumberOfLinks : 0;
}

TEST(WindowsFiles, APageWithAnotherNameIsRefusedAndTheOtherFileKeepsItsContents)
{
    TempDir dir;
    const RefreshPaths paths{dir.file("Kuvra.log"), dir.file("Kuvra.html"), dir.file("Kuvra.swp")};
    const std::string other = dir.file("other.txt");
    writeFile(other, "the other file\r\n");
    writeFile(paths.log, "2024020309000\r\n");
    // The page's path becomes a second name of other.txt: both lead to the same bytes, so
    // truncating the page would empty the other file too. The assertion ends the test where the
    // file system has no hard links.
    ASSERT_TRUE(CreateHardLinkW(test::wideFromUtf8(paths.chart).c_str(),
                                test::wideFromUtf8(other).c_str(), nullptr));
    FakeClock clock({2024, 2, 3, 9, 7, 0});
    RefreshJob refresh(clock, nativeFileSystem(), paths, nullptr, {.runEvents = [] {}});
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, RefreshResult::Status::Failed);
    EXPECT_NE(result.error.find(kMoreThanOneName), std::string::npos) << result.error;
    EXPECT_EQ(readFile(other), "the other file\r\n");
    EXPECT_EQ(readFile(paths.log), "2024020309000\r\n");
}

TEST(WindowsFiles, TheLogsBackupIsASecondNameOfTheOldLogAndEachEndsWithOneName)
{
    TempDir dir;
    const RefreshPaths paths{dir.file("Kuvra.log"), dir.file("Kuvra.html"), dir.file("Kuvra.swp")};
    // The second line is no record. The refresh should set aside that one line, keep the 09:00
    // record in the log and leave the whole old text, damage included, in the .bak file.
    const std::string log = "2024020309000\r\ndamaged\r\n";
    writeFile(paths.log, log);
    FakeClock clock({2024, 2, 3, 9, 7, 0});
    RefreshJob refresh(clock, nativeFileSystem(), paths, nullptr, {.runEvents = [] {}});
    const RefreshResult result = refresh.run();
    ASSERT_EQ(result.status, RefreshResult::Status::Done) << result.error;
    EXPECT_EQ(result.linesSetAside, 1u);
    EXPECT_EQ(readFile(paths.log), "2024020309000\r\n");
    EXPECT_EQ(readFile(paths.log + ".bak"), log);
    // A count of 2 would mean that the log and its backup are still one file, so that a later
    // append to the log would change the backup as well. With 1 each, the two are separate files.
    EXPECT_EQ(linksOf(paths.log), 1u);
    EXPECT_EQ(linksOf(paths.log + ".bak"), 1u);
    // A sample after a cut last line starts on a line of its own.
    writeFile(paths.log, "20240203");
    nativeFileSystem().appendAll(paths.log, "2024020309100\r\n");
    // The cut line has no line end, so the append puts one in before the record. Without it the
    // two would run together as "202402032024020309100".
    EXPECT_EQ(readFile(paths.log), "20240203\r\n2024020309100\r\n");
}

TEST(WindowsFiles, AReadOnlyLogIsReplacedByTheRefreshAndNoRecordIsLost)
{
    TempDir dir;
    const RefreshPaths paths{dir.file("Kuvra.log"), dir.file("Kuvra.html"), dir.file("Kuvra.swp")};
    // The 09:05 record stands before the 09:00 one on purpose: the refresh has to write the log
    // anew in order, which the final comparison shows.
    writeFile(paths.log, "2024020309051\r\n2024020309000\r\n");
    const std::wstring wideLog = test::wideFromUtf8(paths.log);
    ASSERT_TRUE(SetFileAttributesW(wideLog.c_str(), FILE_ATTRIBUTE_READONLY));

    // Windows refuses the append to a read-only file: the record waits (or lands, where the
    // system lets the owner write anyway). Either way it is in the log at the end.
    FakeClock clock({2024, 2, 3, 9, 10, 0});
    FakeScreenSaver screenSaver;
    Sampler sampler(screenSaver, nativeFileSystem(), paths.log);
    sampler.record(clock.now());
    RefreshJob refresh(clock, nativeFileSystem(), paths, nullptr, {.runEvents = [] {}});
    const RefreshResult result = refresh.run();
    ASSERT_EQ(result.status, RefreshResult::Status::Done) << result.error;
    EXPECT_TRUE(result.logReplaced);
    EXPECT_EQ(test::temporariesOf(paths.log), std::vector<std::string>{});
    const DWORD attributes = GetFileAttributesW(wideLog.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without this check a missing log would look
    // like a read-only one below.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);

    clock.set({2024, 2, 3, 9, 15, 0});
    sampler.record(clock.now());
    // If the 09:10 record was refused earlier, it goes out now together with 09:15, since the new
    // log no longer has the read-only mark. If it had landed at once, the refresh kept it. Both
    // ways lead to the same four lines.
    EXPECT_EQ(sampler.pendingCount(), 0u) << sampler.lastError().value_or("");
    EXPECT_EQ(readFile(paths.log),
              "2024020309000\r\n2024020309051\r\n2024020309100\r\n2024020309150\r\n");
}

TEST(WindowsFiles, AFailedReplacementKeepsTheReadOnlyMarkOfTheLog)
{
    TempDir dir;
    const std::string log = dir.file("Kuvra.log");
    writeFile(log, "kept\r\n");
    const std::wstring wideLog = test::wideFromUtf8(log);
    ASSERT_TRUE(SetFileAttributesW(wideLog.c_str(), FILE_ATTRIBUTE_READONLY));
    writeFile(dir.file("Kuvra.swp"), "new\r\n");
    // The copy fails before the rename: its source is missing.
    EXPECT_THROW(replaceDurably(nativeFilePrimitives(), dir.file("absent.swp"), log), FileError);
    {
        HeldOpen other(KUVRA_HOLD_OPEN, log);
        // Here the source exists, so the attempt gets past the point where the first one failed
        // and is stopped by the held target.
        EXPECT_THROW(replaceDurably(nativeFilePrimitives(), dir.file("Kuvra.swp"), log), FileError);
    }
    // Both failures must leave the mark in place: a replacement that takes it off to reach the
    // target has to put it back when it fails.
    EXPECT_NE(GetFileAttributesW(wideLog.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // DeleteFileW refuses a read-only file, so the mark comes off before the folder is cleared
    // away, but only after it was checked.
    SetFileAttributesW(wideLog.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile(log), "kept\r\n");
    EXPECT_EQ(test::temporariesOf(log), std::vector<std::string>{});
}

// One way to make a file operation fail, paired with the Windows error code whose message the
// reason must match. The name becomes part of the test's name.
struct ReasonCase {
    const char* name;
    DWORD error;
    std::string (*fail)(const TempDir&);
};

// Each case makes one operation fail and returns the reason the FileError gave.
std::string reasonOfMissingFile(const TempDir& dir)
{
    try {
        nativeFileSystem().openForReading(dir.file("absent.log"));
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileError::Kind::NotFound);
        return error.reason();
    }
    // Reached only when nothing was thrown. The word is not the start of the system's message, so
    // the comparison in expectSystemReason fails and shows what happened instead; the other
    // functions end the same way.
    return "opened";
}

std::string reasonOfMissingFolder(const TempDir& dir)
{
    try {
        // The parent folder is what is missing here, which Windows reports with a different code
        // from a missing file: ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
        nativeFileSystem().createOrTruncate(dir.file("absent/Kuvra.html"));
    } catch (const FileError& error) {
        return error.reason();
    }
    return "created";
}

std::string reasonOfHeldFile(const TempDir& dir)
{
    const std::string log = dir.file("Kuvra.log");
    writeFile(log, "x");
    // The log has to be written before it is held, and the hold lasts until the function returns,
    // so it covers the append.
    HeldOpen other(KUVRA_HOLD_OPEN, log);
    try {
        nativeFileSystem().appendAll(log, "2024020309050\r\n");
    } catch (const FileError& error) {
        return error.reason();
    }
    return "appended";
}

std::string reasonOfAFolderInPlaceOfTheFile(const TempDir& dir)
{
    // Opening a folder as a file for writing gives ERROR_ACCESS_DENIED. If the folder could not be
    // made, the file would be created instead and the case would fail with "created".
    CreateDirectoryW(test::wideFromUtf8(dir.file("Kuvra.html")).c_str(), nullptr);
    try {
        nativeFileSystem().createOrTruncate(dir.file("Kuvra.html"));
    } catch (const FileError& error) {
        return error.reason();
    }
    return "created";
}

class SystemReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(SystemReason, IsTheSystemsMessageWithoutFullStopOrLineEnd)
{
    // The test command runs these cases once more on a Japanese system, whose messages end with
    // "。", and checks by this property that the code page there was Japanese (932).
    RecordProperty("ansi_code_page", static_cast<int>(GetACP()));
    // Each case gets a folder of its own, so the log or folder one case makes cannot change the
    // error another one meets.
    TempDir dir;
    expectSystemReason(GetParam().fail(dir), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsFiles, SystemReason,
    ::testing::Values(ReasonCase{"MissingFile", ERROR_FILE_NOT_FOUND, reasonOfMissingFile},
                      ReasonCase{"MissingFolder", ERROR_PATH_NOT_FOUND, reasonOfMissingFolder},
                      ReasonCase{"HeldFile", ERROR_SHARING_VIOLATION, reasonOfHeldFile},
                      ReasonCase{"FolderInPlaceOfTheFile", ERROR_ACCESS_DENIED,
                                 reasonOfAFolderInPlaceOfTheFile}),
    [](const ::testing::TestParamInfo<ReasonCase>& testCase) {
        // Without this function the cases would be numbered from 0. GoogleTest accepts only
        // letters, digits and underscores here, and each name must be unique within the suite.
        return std::string(testCase.param.name);
    });

}  // namespace
}  // namespace kuvra
