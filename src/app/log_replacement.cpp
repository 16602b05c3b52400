#include "app/log_replacement.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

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
// files of this user's; anything else under such a name is left alone, and so are the names in
// `keep` (this refresh's own). Nothing here fails the replacement.
void removeLeftovers(PrimitiveFolder& folder, const std::string& name,
                     const std::vector<std::string>& keep = {})
{
    std::vector<std::string> names;
    try {
        names = folder.names();
    } catch (const FileError&) {
        return;
    }
    for (const std::string& found : names) {
        if (!isTemporaryName(name, found) ||
            std::find(keep.begin(), keep.end(), found) != keep.end())
            continue;
        try {
            const FileStatus status = folder.statAt(found);
            if (status.kind == FileKind::Regular && status.mine)
                folder.remove(found);
        } catch (const FileError&) {
        }
    }
}

// A name that may be replaced by a rename: a regular file of one name, or nothing. A second name
// would keep the old contents under the other name, which the page's and swap file's writers
// never allowed.
void refuseCompanion(PrimitiveFolder& folder, const std::string& name, const std::string& path)
{
    const FileStatus status = folder.statAt(name);
    if (status.kind == FileKind::Other)
        throw FileError(FileError::Kind::Other, "cannot create", path, kNotARegularFile);
    if (status.kind == FileKind::Regular && status.links > 1)
        throw FileError(FileError::Kind::Other, "cannot create", path, kMoreThanOneName);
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
    std::uint64_t from = 0;
    std::uint64_t seen = 0;
};

// Appends to `out` what the old log holds from `carry.from` on, when it has grown past
// `carry.seen`. Returns whether it had. Throws FileError; what was carried before the failure
// is counted and not carried again.
bool carryOver(PrimitiveFile& old, CarryOver& carry, PrimitiveFile& out, LogReplaced& done)
{
    const std::uint64_t size = old.status().size;
    if (size <= carry.seen)
        return false;
    char buffer[16 * 1024];
    while (carry.from < size) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - carry.from, sizeof buffer));
        const std::size_t n = old.readAt(carry.from, buffer, want);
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

// A second name of the file at `name`, a temporary name of `forName`. "" when nothing stands at
// `name` or, with `unsupported` set, when the volume has no second names.
std::string secondName(PrimitiveFolder& folder, const std::string& name, const std::string& forName,
                       bool& unsupported)
{
    unsupported = false;
    for (int attempt = 0; attempt <= 100; ++attempt) {
        const std::string made = temporaryPrefixFor(forName) + randomSuffix();
        switch (folder.link(name, made)) {
        case LinkResult::Made:
            return made;
        case LinkResult::Missing:
            return "";
        case LinkResult::Unsupported:
            unsupported = true;
            return "";
        case LinkResult::NameTaken:
            break;
        }
    }
    throw FileError(FileError::Kind::Other, "cannot make a second name of", folder.pathOf(name),
                    "every temporary name tried was taken");
}

// The old log under a temporary name of the kept copy's.
struct KeptOld {
    std::string name;     // "" when there was no old log
    bool linked = false;  // a second name of the old log, not a copy
};

// The old log kept beside the kept copy's name: a second name of the same file, or a copy where
// the volume has no second names. A log of another user's (root refreshing a user's folder) is
// copied too: the kept copy is then this user's alone, and the log's own file, its mode and its
// owner, are left as they are.
KeptOld keepOld(FilePrimitives& files, PrimitiveFolder& folder, const std::string& logName,
                const std::string& keptName, const std::string& keptPath)
{
    KeptOld kept;
    const FileStatus log = folder.statAt(logName);
    if (log.kind == FileKind::Missing)
        return kept;
    bool unsupported = !log.mine;
    if (!unsupported) {
        try {
            kept.name = secondName(folder, logName, keptName, unsupported);
        } catch (const FileError& error) {
            failAs(error, "cannot keep the old log as", keptPath);
        }
    }
    kept.linked = !kept.name.empty();
    if (!unsupported)
        return kept;
    std::unique_ptr<PrimitiveFile> copy = createTemporary(folder, keptName, kept.name);
    try {
        const std::unique_ptr<PrimitiveFile> in = folder.openForReading(logName);
        files.copyAll(*in, *copy);
        copy->flush();
        copy->close();
    } catch (...) {
        copy.reset();
        removeQuietly(folder, kept.name);
        throw;
    }
    return kept;
}

void flushQuietly(FilePrimitives& files, PrimitiveFolder& folder)
{
    if (!files.capabilities().folderFlush)
        return;
    try {
        folder.flush();
    } catch (const FileError&) {
    }
}

}  // namespace

std::string temporaryNameFor(const std::string& target)
{
    return temporaryPrefixFor(target) + randomSuffix();
}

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
    flushQuietly(files, *folder);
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
    // The companions' names in the log's folder: temporary, target.
    std::vector<std::pair<std::string, std::string>> companions;
    std::vector<std::string> ownTemporaries;
    for (const LogReplacement::Companion& companion : how.companions) {
        companions.emplace_back(folder->nameOf(companion.temporary),
                                folder->nameOf(companion.target));
        ownTemporaries.push_back(companions.back().first);
        refuseCompanion(*folder, companions.back().second, companion.target);
    }
    for (const auto& companion : companions)
        removeLeftovers(*folder, companion.second, ownTemporaries);
    const bool holdOpen = files.capabilities().renameOverOpenFiles;

    std::string temporaryName;
    std::unique_ptr<PrimitiveFile> out = createTemporary(*folder, targetName, temporaryName);
    std::unique_ptr<PrimitiveFile> old;
    KeptOld kept;
    // Where open files cannot be renamed over, the old log is reached after the rename by this
    // second name, and the new log by its name once it is the file that was written.
    std::string oldName;
    FileIdentity written;
    LogReplaced done;
    CarryOver carry;
    try {
        // Whatever fails before the rename leaves the folder as it was.
        {
            // A companion's temporary is reached by its name in the folder, like every file of
            // the replacement: its longer name may not fit in a path of the system's length.
            const bool companion = std::any_of(
                how.companions.begin(), how.companions.end(),
                [&](const LogReplacement::Companion& c) { return c.temporary == source; });
            const std::unique_ptr<PrimitiveFile> in =
                companion ? folder->openForReading(folder->nameOf(source))
                          : files.openForReading(source);
            files.copyAll(*in, *out);
        }
        if (!keptName.empty())
            kept = keepOld(files, *folder, targetName, keptName, how.backup);
        // The old log as it is now. What it gained after the reading is carried over: from the
        // start of a line the reading saw unfinished, once the log has grown past the reading.
        // It is the last step before the rename, so that as little as can be lands in the old
        // log after it.
        if (how.readMark) {
            const ReadMark& mark = *how.readMark;
            if (mark.found)
                carry = CarryOver{mark.unfinishedLineAt, mark.size};
            try {
                old = folder->openForReading(targetName);
            } catch (const FileError& error) {
                if (error.kind() != FileError::Kind::NotFound || mark.found)
                    throw FileError(FileError::Kind::Other, "cannot replace", target,
                                    kLogChangedMeanwhile);
            }
            if (old) {
                const FileStatus status = old->status();
                if ((mark.file && status.identity != *mark.file) || status.size < carry.seen)
                    throw FileError(FileError::Kind::Other, "cannot replace", target,
                                    kLogChangedMeanwhile);
                if (!holdOpen) {
                    bool unsupported = false;
                    oldName = kept.linked
                                  ? kept.name
                                  : secondName(*folder, targetName, targetName, unsupported);
                    written = out->status().identity;
                }
                carryOver(*old, carry, *out, done);
            }
        }
        out->flush();
        if (!holdOpen) {
            out->close();
            out.reset();
            old.reset();
        }
        try {
            folder->renameOver(temporaryName, targetName);
        } catch (const FileError& error) {
            failAs(error, "cannot replace", target);
        }
    } catch (...) {
        out.reset();
        old.reset();
        removeQuietly(*folder, temporaryName);
        if (!kept.name.empty())
            removeQuietly(*folder, kept.name);
        if (!oldName.empty() && oldName != kept.name)
            removeQuietly(*folder, oldName);
        throw;
    }

    // The new log is in place: from here on nothing fails the replacement. What lands in the
    // old log while the rename happens (a writer that had opened it before) is appended to the
    // new log, after whatever others appended to it since; the old log is followed while others
    // write into it. A step that fails is tried again at the next poll.
    const std::uint64_t beforeTheRename = done.carriedOverBytes;
    const bool follow = old || !oldName.empty();
    enum class Poll {
        Quiet,
        Carried,
        Failed
    };
    const auto poll = [&] {
        try {
            if (!old) {
                std::unique_ptr<PrimitiveFile> reopened = folder->openForAppending(targetName);
                if (reopened->status().identity != written)
                    return Poll::Quiet;  // replaced again meanwhile: nothing to append to
                std::unique_ptr<PrimitiveFile> oldAgain = folder->openForReading(oldName);
                out = std::move(reopened);
                old = std::move(oldAgain);
            }
            return carryOver(*old, carry, *out, done) ? Poll::Carried : Poll::Quiet;
        } catch (const FileError&) {
            return Poll::Failed;
        }
    };
    if (follow) {
        const Poll first = poll();
        // Something was appended during the refresh: its writer may still write.
        if (first == Poll::Failed || done.carriedOverBytes > 0) {
            int quiet = first == Poll::Quiet ? 1 : 0;
            for (int polls = 0; polls < kFollowAtMost && quiet < kQuietPolls; ++polls) {
                try {
                    files.pause();
                } catch (const FileError&) {
                }
                quiet = poll() == Poll::Quiet ? quiet + 1 : 0;
            }
        }
    }
    if (out) {
        try {
            if (done.carriedOverBytes != beforeTheRename)
                out->flush();
            out->close();
        } catch (const FileError&) {
            // The bytes are in the new log; only their way to the disk is less sure.
        }
    }
    out.reset();
    old.reset();
    if (!oldName.empty() && oldName != kept.name)
        removeQuietly(*folder, oldName);
    if (!kept.name.empty()) {
        // No longer the log: the kept file is made this user's alone, as the new log is, when it
        // is this user's and has no other name (a file elsewhere keeps the mode it has).
        if (kept.linked) {
            try {
                const FileStatus status = folder->statAt(kept.name);
                if (status.mine && status.links == 1)
                    folder->makePrivate(kept.name);
            } catch (const FileError&) {
            }
        }
        try {
            folder->renameOver(kept.name, keptName);
            done.keptAs = how.backup;
        } catch (const FileError&) {
            done.keptAs = folder->pathOf(kept.name);
        }
    }
    // The page and swap file after the log: a crash between leaves the old ones, which hold
    // nothing the new log does not.
    for (const auto& [temporary, companionTarget] : companions) {
        if (!done.companionFailure.empty()) {
            removeQuietly(*folder, temporary);
            continue;
        }
        try {
            folder->renameOver(temporary, companionTarget);
        } catch (const FileError& error) {
            done.companionFailure = error.what();
            removeQuietly(*folder, temporary);
        }
    }
    // Makes the renames durable; a folder that cannot be flushed is not a failure here.
    flushQuietly(files, *folder);
    return done;
}

}  // namespace kuvra
