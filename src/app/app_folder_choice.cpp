/*
 * Decides which folder holds the program's files and makes it ready. Facts about the program's own
 * folder (installed marker, access by others, a trial write) are gathered first and turned into
 * one usable-or-not answer; only then is a per-user folder looked for in the environment.
 * Preparing the choice creates the folder and brings the chart's pictures over, and a filesystem
 * error there becomes a "not ready" result with a notice instead of leaving the function. Notices
 * are built twice, in English and in Japanese, from the same facts. Apart from a counter for
 * unique names, no state is kept between calls.
 */
#include "app/app_folder_choice.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

#include "platform/file_primitives.h"
#include "platform/process_environment.h"

namespace fs = std::filesystem;

namespace kuvra {

fs::path pathFromUtf8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

bool namesFolder(const std::string& value)
{
    // The emptiness test spares an unset variable the conversion. A relative value such as "data"
    // is refused because its meaning would change with the current folder.
    return !value.empty() && pathFromUtf8(value).is_absolute();
}

namespace {

std::string uniqueSuffix()
{
    // The counter keeps two suffixes of one process apart even if the random device repeats a
    // number; it is atomic so that threads cannot draw the same value.
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    return std::to_string(device()) + "-" + std::to_string(counter++);
}

// The bytes of the regular file at `source`, opened without following a link; nothing when a
// link, a folder or anything else but a regular file stands there, or nothing at all.
std::optional<std::string> readPicture(const fs::path& source)
{
    FilePrimitives& files = nativeFilePrimitives();
    std::string name;
    try {
        const std::unique_ptr<PrimitiveFolder> folder = files.openFolderOf(source.string(), name);
        const std::unique_ptr<PrimitiveFile> file = folder->openForReading(name);
        std::string bytes;
        char buffer[16 * 1024];
        // The number of bytes gathered so far is also the next offset, so short reads need no
        // special care. A 40000-byte picture arrives as 16384, 16384 and 7232 bytes if each read
        // fills what it can, and the read that returns 0 ends the loop.
        for (std::size_t n; (n = file->readAt(bytes.size(), buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    } catch (const FileError& error) {
        if (error.kind() == FileError::Kind::NotFound || error.reason() == kNotARegularFile)
            return std::nullopt;
        // Other failures change type here because chooseAndPrepareAppFolder catches only
        // filesystem_error; a bare FileError would pass through it.
        throw fs::filesystem_error(error.what(), source, std::make_error_code(std::errc::io_error));
    }
}

// Copies through a temporary name and a rename, so that an interrupted copy never leaves a cut
// picture under the real name. The copy gets the source's time, which marks it as up to date.
void copyPicture(const std::string& bytes, const fs::path& source, const fs::path& target)
{
    // The temporary file lies in the target's own folder, so the rename stays within one
    // filesystem and can replace the target in one step.
    const fs::path temporary =
        target.parent_path() / (target.filename().string() + ".tmp-" + uniqueSuffix());
    try {
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Closing before the test matters: the last buffered bytes are written here, and a
            // full disk may show only now.
            out.close();
            if (!out)
                throw fs::filesystem_error(
                    "cannot write", temporary,
                    std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
        }
        // Like every file of the program's in the per-user folder: the user's alone.
        fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write);
        // The time is set before the rename, so the picture never appears under its real name with
        // a time that pictureIsCurrent would misjudge.
        fs::last_write_time(temporary, fs::last_write_time(source));
        fs::rename(temporary, target);
    } catch (...) {
        // The removal's own error is dropped so that the caller sees the failure that caused it.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

bool pictureIsCurrent(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    const auto targetTime = fs::last_write_time(target, error);
    if (error) {
        return false;  // missing or unreadable: copy it
    }
    // Equal times count as current, since copyPicture gives the copy exactly the source's time;
    // with a strict comparison each start would copy again.
    return targetTime >= fs::last_write_time(source);
}

}  // namespace

// The first usable variable wins and the rest are not looked at. With XDG_DATA_HOME "data"
// (relative, so ignored), no LOCALAPPDATA and HOME "/home/u", the result is
// /home/u/.local/share/kuvra.
fs::path chooseAppFolder(const fs::path& exeFolder, bool exeFolderUsable,
                         const DataFolderEnvironment& environment)
{
    if (exeFolderUsable) {
        return exeFolder;
    }
    if (namesFolder(environment.xdgDataHome)) {
        return pathFromUtf8(environment.xdgDataHome) / "kuvra";
    }
    if (namesFolder(environment.localAppData)) {
        return pathFromUtf8(environment.localAppData) / "Kuvra";
    }
    if (namesFolder(environment.home)) {
        return pathFromUtf8(environment.home) / ".local" / "share" / "kuvra";
    }
    return exeFolder;
}

std::string folderWriteRefusal(const fs::path& folder)
{
    // As long as "Kuvra.html", the longest of the program's own names: a folder whose path
    // leaves room for the program's files leaves room for this one.
    static constexpr std::size_t kProbeLength = 10;
    // Starting from EEXIST lets the loop begin, and a taken name leaves the value as it is, so
    // another is tried. Any other error ends the loop at once; eight taken names in a row are
    // reported as EEXIST.
    int error = EEXIST;
    for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
        std::string name = ".k" + uniqueSuffix();
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        // Cuts or pads to exactly ten characters: "123-4" gives ".k1234" and then ".k12340000",
        // while a long number loses its last digits. Names can therefore repeat, which is why each
        // is looked up before use.
        name.resize(kProbeLength, '0');
        const fs::path probe = folder / name;
        std::error_code status;
        // symlink_status sees a dangling link as present, so the probe is not opened through one.
        // When the lookup itself fails, the open below is still tried, as its error is the reason
        // to report.
        if (fs::symlink_status(probe, status).type() != fs::file_type::not_found && !status)
            continue;  // a file of that name is there: never touch it, take another name
        // Cleared so that an older error is not taken for this one's; if the open fails without
        // setting errno, EIO stands in.
        errno = 0;
        // Appending truncates nothing; the name was free a moment ago.
        if (std::FILE* file = std::fopen(probe.string().c_str(), "ab")) {
            std::fclose(file);
            std::error_code ignored;
            fs::remove(probe, ignored);
            return {};
        }
        error = errno == 0 ? EIO : errno;
    }
    return std::generic_category().message(error);
}

bool folderAcceptsFiles(const fs::path& folder)
{
    return folderWriteRefusal(folder).empty();
}

std::string sharedFolderReason(const FolderAccess& access)
{
    // Unknown access is not held against the folder; pickAppFolder then lets the trial write
    // decide.
    if (!access.known)
        return {};
    if (!access.ownedByUser)
        return "it belongs to another user";
    if (access.othersWritable)
        return "other users can write into it";
    if (access.groupWritable)
        return "its group can write into it";
    return {};
}

bool isInstalledProgramFolder(const fs::path& exeFolder)
{
    std::error_code error;
    return fs::is_regular_file(exeFolder / kInstalledMarkerName, error);
}

std::string prepareAppFolder(const fs::path& appFolder, const fs::path& exeFolder)
{
    // The comparison is by identity on disk, not by spelling. If the application folder does not
    // exist yet, the answer is false and the work goes on.
    std::error_code error;
    if (fs::equivalent(appFolder, exeFolder, error)) {
        return {};
    }
    makePrivateFolder(appFolder.string());
    // A picture that another user could have put there (a link to a file only this user may
    // read, say) is never copied into this user's folder.
    const std::string unsafe = othersCanChangeReason(exeFolder.string(), PathTarget::Folder);
    // The folder has been made by now, so refusing the pictures still leaves a place for the
    // records.
    if (!unsafe.empty())
        return "not copying the pictures from " + exeFolder.string() + ": " + unsafe +
               "; the chart's cells are drawn without those missing from " + appFolder.string();
    for (const char* name : kSlotPictureNames) {
        const fs::path source = exeFolder / name;
        // Read before the times are compared: a missing source is skipped here, whereas
        // pictureIsCurrent would throw on asking for its time.
        const std::optional<std::string> bytes = readPicture(source);
        if (!bytes)
            continue;
        const fs::path target = appFolder / name;
        if (!pictureIsCurrent(source, target))
            copyPicture(*bytes, source, target);
    }
    return {};
}

namespace {

// A reason of sharedFolderReason in Japanese.
std::string japaneseSharedReason(const std::string& reason)
{
    if (reason == "it belongs to another user")
        return "ほかのユーザーのものです";
    if (reason == "other users can write into it")
        return "ほかのユーザーも書き込めます";
    if (reason == "its group can write into it")
        return "グループのほかのユーザーも書き込めます";
    return reason;
}

}  // namespace

AppFolderPick pickAppFolder(const fs::path& exeFolder, const DataFolderEnvironment& environment)
{
    AppFolderPick pick;
    pick.installed = isInstalledProgramFolder(exeFolder);
    const std::string shared =
        pick.installed ? std::string() : sharedFolderReason(folderAccess(exeFolder.string()));
    // The trial write is the last test and is made only when its answer can matter, so no file is
    // put into an installed or shared folder.
    const std::string refusal =
        pick.installed || !shared.empty() ? std::string() : folderWriteRefusal(exeFolder);
    const bool usable = !pick.installed && shared.empty() && refusal.empty();
    pick.folder = chooseAppFolder(exeFolder, usable, environment);
    // Only the program's own copy beside it is worth a word when passed over; an installed
    // program keeps its files in the per-user folder as a matter of course.
    if (!pick.installed) {
        pick.passedOver = !shared.empty()   ? shared
                          : refusal.empty() ? ""
                                            : "it is not writable (" + refusal + ")";
        pick.passedOverText = pick.passedOver.empty() ? std::string()
                              : !shared.empty()       ? japaneseSharedReason(shared)
                                                      : "書き込めません (" + refusal + ")";
    }
    return pick;
}

#ifdef _WIN32
const char* const kProgramFileName = "Kuvra.exe";
#else
const char* const kProgramFileName = "kuvra";
#endif

fs::path programFolderOfTool(const fs::path& toolFolder, const fs::path& installedRelative)
{
    // The installed tree first: its bin/ holds a launcher of the program's name as well.
    if (!installedRelative.empty()) {
        // The ".." parts are resolved in the text alone: /opt/x/bin with ../lib/kuvra becomes
        // /opt/x/lib/kuvra, without following links.
        const fs::path installed = (toolFolder / installedRelative).lexically_normal();
        if (isInstalledProgramFolder(installed))
            return installed;
    }
    std::error_code error;
    if (fs::is_regular_file(toolFolder / kProgramFileName, error))
        return toolFolder;
    return {};
}

AppFolderChoice chooseAndPrepareAppFolder(const fs::path& exeFolder,
                                          const DataFolderEnvironment& environment)
{
    const AppFolderPick pick = pickAppFolder(exeFolder, environment);
    AppFolderChoice choice;
    choice.folder = pick.folder;
    const std::string& passedOver = pick.passedOver;
    const std::string& passedOverText = pick.passedOverText;
    try {
        choice.picturesRefused = prepareAppFolder(choice.folder, exeFolder);
    } catch (const fs::filesystem_error& error) {
        // The folder stays in the result although it is not ready, so that the caller can try the
        // same one again.
        choice.ready = false;
        const std::string why = error.code().message();
        choice.notice =
            "cannot keep its files in " + choice.folder.string() + " (" + why + ")" +
            (passedOver.empty() ? std::string()
                                : ", and not in " + exeFolder.string() + ": " + passedOver) +
            "; records wait in memory and the folder is tried again at each slot";
        choice.noticeText = choice.folder.string() + " に記録を置けません (" + why + ")" +
                            (passedOverText.empty() ? std::string()
                                                    : "。" + exeFolder.string() +
                                                          " にも置けません: " + passedOverText) +
                            "。記録はメモリで待ち、次の記録のたびにまた試します。";
        return choice;
    }
    // An installed program also ends here, even when no per-user folder was found, because
    // pickAppFolder gives it no reason.
    if (passedOver.empty())
        return choice;
    if (choice.folder == exeFolder) {
        choice.notice = "keeping its files in " + exeFolder.string() + " although " + passedOver +
                        ": no per-user data folder is known (HOME is not set)";
        choice.noticeText = "記録を " + exeFolder.string() + " に置いています。ただし " +
                            passedOverText +
                            "。ユーザーごとのデータフォルダーが分かりません (HOME がありません)。";
    } else {
        choice.notice = "not keeping its files in " + exeFolder.string() + ": " + passedOver +
                        "; using " + choice.folder.string() + " instead";
        choice.noticeText = "記録はプログラムのフォルダー " + exeFolder.string() + " ではなく " +
                            choice.folder.string() + " に置きます。" + exeFolder.string() + " は" +
                            passedOverText + "。";
    }
    return choice;
}

fs::path resolveAppFolder(const fs::path& exeFolder, const DataFolderEnvironment& environment,
                          std::string* notice)
{
    AppFolderChoice choice = chooseAndPrepareAppFolder(exeFolder, environment);
    // Without a notice the caller's string keeps its old content, so it should be empty
    // beforehand.
    if (notice != nullptr && !choice.notice.empty())
        *notice = choice.notice;
    return choice.folder;
}

std::string missingPicturesNotice(const fs::path& folder)
{
    std::string missing;
    for (const char* name : kSlotPictureNames) {
        std::error_code error;
        if (fs::is_regular_file(folder / name, error))
            continue;
        missing += missing.empty() ? name : std::string(" and ") + name;
    }
    if (missing.empty())
        return {};
    // " and " occurs only when both pictures are missing, so finding it selects the plural
    // wording.
    return missing + " missing from " + folder.string() + ": the chart's cells are drawn without " +
           (missing.find(" and ") != std::string::npos ? "them" : "it") + " and look empty; " +
           (missing.find(" and ") != std::string::npos ? "they belong" : "it belongs") + " in " +
           folder.string();
}

std::string missingPicturesText(const fs::path& folder)
{
    std::string missing;
    for (const char* name : kSlotPictureNames) {
        std::error_code error;
        if (fs::is_regular_file(folder / name, error))
            continue;
        missing += missing.empty() ? name : std::string(" と ") + name;
    }
    if (missing.empty())
        return {};
    return missing + " が " + folder.string() + " にありません。グラフのマスが空に見えます。" +
           missing + " はこのフォルダー (" + folder.string() + ") に置いてください。";
}

fs::path resolveAppFolder(const fs::path& exeFolder, std::string* notice)
{
    return resolveAppFolder(exeFolder, processDataFolderEnvironment(), notice);
}

DataFolderEnvironment processDataFolderEnvironment()
{
    // The order is that of the struct's fields, not the order in which chooseAppFolder tries them.
    // All three are strings, so a swap would compile unnoticed.
    return {environmentVariable("XDG_DATA_HOME"), environmentVariable("HOME"),
            environmentVariable("LOCALAPPDATA")};
}

}  // namespace kuvra
