#include "app/log_replacement.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string_view>

namespace kuvra {

namespace {

// A writer that opened the old log just before the rename may write into it a moment later:
// the old log is followed until it has had no new bytes for kQuietPolls pauses in a row, at
// most kFollowAtMost pauses in all.
constexpr int kQuietPolls = 5;
constexpr int kFollowAtMost = 50;

std::string randomSuffix()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device device;
    std::string suffix(kTemporarySuffixLength, 'a');
    for (char& c : suffix)
        c = kAlphabet[device() % (sizeof kAlphabet - 1)];
    return suffix;
}

[[noreturn]] void failAs(const FileError& error, const char* operation, const std::string& path)
{
    throw FileError(error.kind(), operation, path, error.reason());
}

// A name of the folder that may be replaced: missing, or a regular file.
void refuseIrregular(PrimitiveFolder& folder, const std::string& name, const std::string& path)
{
    if (folder.statAt(name).kind == FileKind::Other)
        throw FileError(FileError::Kind::Other, "cannot replace", path, kNotARegularFile);
}

// Removes the temporary files of `name` that earlier runs left (a crash, a kill): only regular
// files of this user's; anything else under such a name is left alone. Nothing here fails the
// replacement.
void removeLeftovers(PrimitiveFolder& folder, const std::string& name)
{
    std::vector<std::string> names;
    try {
        names = folder.names();
    } catch (const FileError&) {
        return;
    }
    for (const std::string& found : names) {
        if (!isTemporaryName(name, found))
            continue;
        try {
            const FileStatus status = folder.statAt(found);
            if (status.kind == FileKind::Regular && status.mine)
                folder.remove(found);
        } catch (const FileError&) {
        }
    }
}

// A new file of a name no one else has, made for `name`; its name goes to `made`.
std::unique_ptr<PrimitiveFile> createTemporary(PrimitiveFolder& folder, const std::string& name,
                                               std::string& made)
{
    for (int attempt = 0; attempt <= 100; ++attempt) {
        made = temporaryPrefixFor(name) + randomSuffix();
        if (std::unique_ptr<PrimitiveFile> file = folder.createExclusive(made))
            return file;
    }
    throw FileError(FileError::Kind::Other, "cannot create", folder.pathOf(made),
                    "every temporary name tried was taken");
}

void removeQuietly(PrimitiveFolder& folder, const std::string& name)
{
    try {
        folder.remove(name);
    } catch (const FileError&) {
    }
}

// What is carried from the old log: the bytes from `from` on, once it has grown past `seen`.
struct CarryOver {
    PrimitiveFile& old;
    std::uint64_t from = 0;
    std::uint64_t seen = 0;
};

// Appends to `out` what the old log holds from `carry.from` on, when it has grown past
// `carry.seen`. Returns whether it had. Throws FileError; what was carried before the failure
// is counted and not carried again.
bool carryOver(CarryOver& carry, PrimitiveFile& out, LogReplaced& done)
{
    const std::uint64_t size = carry.old.status().size;
    if (size <= carry.seen)
        return false;
    char buffer[16 * 1024];
    while (carry.from < size) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - carry.from, sizeof buffer));
        const std::size_t n = carry.old.readAt(carry.from, buffer, want);
        if (n == 0)
            break;  // cut shorter meanwhile: what is there is carried
        std::string_view rest(buffer, n);
        while (!rest.empty()) {
            const std::size_t written = out.appendSome(rest);
            rest.remove_prefix(written);
            carry.from += written;
            done.carriedOverBytes += written;
        }
    }
    carry.seen = size;
    return true;
}

// After the rename: carries over what lands in the old log, and follows it while others
// write into it. A step that fails is tried again at the next poll; the new log is in place
// whatever happens here.
void followAfterTheRename(FilePrimitives& files, CarryOver& carry, PrimitiveFile& out,
                          LogReplaced& done)
{
    enum class Poll {
        Quiet,
        Carried,
        Failed
    };
    const auto poll = [&] {
        try {
            return carryOver(carry, out, done) ? Poll::Carried : Poll::Quiet;
        } catch (const FileError&) {
            return Poll::Failed;
        }
    };
    const Poll first = poll();
    // Nothing was appended during the refresh: no writer to wait for.
    if (first != Poll::Failed && done.carriedOverBytes == 0)
        return;
    int quiet = first == Poll::Quiet ? 1 : 0;
    for (int polls = 0; polls < kFollowAtMost && quiet < kQuietPolls; ++polls) {
        try {
            files.pause();
        } catch (const FileError&) {
        }
        quiet = poll() == Poll::Quiet ? quiet + 1 : 0;
    }
}

// The old log under a new temporary name beside the kept copy's: a second name of the same
// file, or a copy where the volume has no second names. Returns the temporary name, or "" when
// there is no old log.
std::string keepOld(FilePrimitives& files, PrimitiveFolder& folder, const std::string& logName,
                    const std::string& keptName, const std::string& keptPath)
{
    std::string name;
    try {
        for (int attempt = 0;; ++attempt) {
            name = temporaryPrefixFor(keptName) + randomSuffix();
            const LinkResult linked = folder.link(logName, name);
            if (linked == LinkResult::Made)
                return name;
            if (linked == LinkResult::Missing)
                return "";
            if (linked == LinkResult::Unsupported)
                break;
            if (attempt == 100)
                throw FileError(FileError::Kind::Other, "cannot keep the old log as", keptPath,
                                "every temporary name tried was taken");
        }
    } catch (const FileError& error) {
        failAs(error, "cannot keep the old log as", keptPath);
    }
    std::unique_ptr<PrimitiveFile> copy = createTemporary(folder, keptName, name);
    try {
        const std::unique_ptr<PrimitiveFile> in = folder.openForReading(logName);
        files.copyAll(*in, *copy);
        copy->flush();
        copy->close();
    } catch (...) {
        copy.reset();
        removeQuietly(folder, name);
        throw;
    }
    return name;
}

}  // namespace

void replaceDurably(FilePrimitives& files, const std::string& source, const std::string& target)
{
    std::string targetName;
    const std::unique_ptr<PrimitiveFolder> folder = files.openFolderOf(target, targetName);
    refuseIrregular(*folder, targetName, target);
    removeLeftovers(*folder, targetName);

    std::string temporaryName;
    std::unique_ptr<PrimitiveFile> out = createTemporary(*folder, targetName, temporaryName);
    try {
        const std::unique_ptr<PrimitiveFile> in = files.openForReading(source);
        files.copyAll(*in, *out);
        out->flush();
        out->close();
    } catch (...) {
        out.reset();
        removeQuietly(*folder, temporaryName);
        throw;
    }
    try {
        folder->renameOver(temporaryName, targetName);
    } catch (const FileError& error) {
        removeQuietly(*folder, temporaryName);
        failAs(error, "cannot replace", target);
    }
    // Makes the rename itself durable. The target is already replaced at this point, so a
    // folder that cannot be flushed (some file systems refuse) is not reported as a failure.
    if (files.capabilities().folderFlush) {
        try {
            folder->flush();
        } catch (const FileError&) {
        }
    }
}

LogReplaced replaceLog(FilePrimitives& files, const std::string& source, const std::string& target,
                       const LogReplacement& how)
{
    std::string targetName;
    const std::unique_ptr<PrimitiveFolder> folder = files.openFolderOf(target, targetName);
    refuseIrregular(*folder, targetName, target);
    removeLeftovers(*folder, targetName);
    std::string keptName;
    if (!how.backup.empty()) {
        const std::string backupName = folder->nameOf(how.backup);
        removeLeftovers(*folder, backupName);
        if (how.keepOld) {
            keptName = backupName;
            refuseIrregular(*folder, keptName, how.backup);
        }
    }

    std::string temporaryName;
    std::unique_ptr<PrimitiveFile> out = createTemporary(*folder, targetName, temporaryName);
    std::unique_ptr<PrimitiveFile> old;
    std::string keptTemporary;
    LogReplaced done;
    std::uint64_t carryFrom = 0;
    std::uint64_t seen = 0;
    try {
        // Whatever fails before the rename leaves the folder as it was.
        {
            const std::unique_ptr<PrimitiveFile> in = files.openForReading(source);
            files.copyAll(*in, *out);
        }
        // The old log as it is now. What it gained after the reading is carried over: from the
        // start of a line the reading saw unfinished, once the log has grown past the reading.
        if (how.readMark) {
            const ReadMark& mark = *how.readMark;
            if (mark.found) {
                carryFrom = mark.unfinishedLineAt;
                seen = mark.size;
            }
            try {
                old = folder->openForReading(targetName);
            } catch (const FileError& error) {
                if (error.kind() != FileError::Kind::NotFound || mark.found)
                    throw FileError(FileError::Kind::Other, "cannot replace", target,
                                    kLogChangedMeanwhile);
            }
            if (old) {
                const FileStatus status = old->status();
                if ((mark.file && status.identity != *mark.file) || status.size < seen)
                    throw FileError(FileError::Kind::Other, "cannot replace", target,
                                    kLogChangedMeanwhile);
                CarryOver carry{*old, carryFrom, seen};
                carryOver(carry, *out, done);
                carryFrom = carry.from;
                seen = carry.seen;
            }
        }
        out->flush();
        if (!keptName.empty())
            keptTemporary = keepOld(files, *folder, targetName, keptName, how.backup);
        try {
            folder->renameOver(temporaryName, targetName);
        } catch (const FileError& error) {
            failAs(error, "cannot replace", target);
        }
    } catch (...) {
        out.reset();
        removeQuietly(*folder, temporaryName);
        if (!keptTemporary.empty())
            removeQuietly(*folder, keptTemporary);
        throw;
    }

    // The new log is in place: from here on nothing fails the replacement.
    const std::uint64_t beforeTheRename = done.carriedOverBytes;
    if (old) {
        CarryOver carry{*old, carryFrom, seen};
        followAfterTheRename(files, carry, *out, done);
    }
    try {
        if (done.carriedOverBytes != beforeTheRename)
            out->flush();
        out->close();
    } catch (const FileError&) {
        // The bytes are in the new log; only their way to the disk is less sure.
    }
    out.reset();
    if (!keptTemporary.empty()) {
        try {
            folder->renameOver(keptTemporary, keptName);
            done.keptAs = how.backup;
        } catch (const FileError&) {
            done.keptAs = folder->pathOf(keptTemporary);
        }
    }
    // Makes the renames durable; a folder that cannot be flushed is not a failure here.
    if (files.capabilities().folderFlush) {
        try {
            folder->flush();
        } catch (const FileError&) {
        }
    }
    return done;
}

}  // namespace kuvra
