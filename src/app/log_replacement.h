#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_primitives.h"
#include "platform/file_system.h"

namespace kuvra {

// A replacement of the log.
struct LogReplacement {
    // Carries over into the new log what the old one gained after this reading.
    std::optional<ReadMark> readMark;
    // The name under which the old log may be kept: temporary names of it that an interrupted
    // replacement left are removed whenever it is given. With `keepOld` the old log stays under
    // it, as a second name of the same file (a copy only where the file system has no such
    // names), replacing what stood there before.
    std::string backup;
    bool keepOld = false;
    // Files that take their targets' places together with the log: each `temporary` (complete,
    // forced to disk, beside its `target` in the log's folder) is renamed over its `target` once
    // the new log is in place, in this order, so that they never hold what the log does not.
    // Their targets are refused before the log is touched, as the log's is (a link, a folder or
    // anything else but a regular file, or a file with another name), and temporary files of
    // theirs that an interrupted refresh left are removed.
    struct Companion {
        std::string temporary;
        std::string target;
    };
    std::vector<Companion> companions = {};
};

// What a replacement of the log did beyond the replacement itself.
struct LogReplaced {
    std::uint64_t carriedOverBytes = 0;  // what the old log gained after the reading
    // Where the old log was kept: LogReplacement::backup, or, should that name not be taken
    // after the log was replaced, the temporary name it stands under; empty when none was kept.
    std::string keptAs;
    // Why a companion could not take its target's place (the log was replaced all the same; the
    // target is as it was and the temporary is removed); empty when every one did.
    std::string companionFailure;
};

// A new temporary name for `target`: temporaryPrefixFor(target) and kTemporarySuffixLength
// random letters and digits. A file is created under it exclusively, and another name tried when
// it is taken.
std::string temporaryNameFor(const std::string& target);

// Replaces `target` with a copy of `source` so that a crash at any moment leaves either the old
// or the new target: copy to a new temporary file beside it (a name of its own, created
// exclusively), force it to disk, rename it over `target`, force the folder. Temporary files of
// `target` that earlier runs left behind are removed first. `source` stays as it is. Throws
// FileError; on a failure the target is untouched and the temporary file is removed where
// possible.
void replaceDurably(FilePrimitives& files, const std::string& source, const std::string& target);

// replaceDurably() for the log, which other programs may append to meanwhile: before the rename,
// what the old log gained after `how.readMark` is appended to the temporary copy, and what lands
// in the old log while the rename happens (a writer that opened it just before) is appended to
// the new log right after it, following the old log until it has been quiet for a moment. A log
// that is no longer the file that was read (replaced, or cut shorter) is left as it is:
// FileError with kLogChangedMeanwhile. With `how.keepOld` the old log is kept as `how.backup`.
// Once the rename is made nothing throws: the new log is in place, and then the companions'
// temporaries take their targets' places. On a throw the companions' temporaries are left to the
// caller, and their targets are as they were.
LogReplaced replaceLog(FilePrimitives& files, const std::string& source, const std::string& target,
                       const LogReplacement& how);

}  // namespace kuvra
