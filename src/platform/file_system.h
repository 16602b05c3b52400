#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kuvra {

class FilePrimitives;

// A failed file operation: what was attempted, on which path, and the system's reason.
class FileError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,
        Other
    };

    FileError(Kind kind, std::string operation, std::string path, std::string reason);

    Kind kind() const { return kind_; }
    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    Kind kind_;
    std::string operation_;
    std::string path_;
    std::string reason_;
};

// Which file a name stood for when it was opened: its volume and its number there. A file keeps
// it through renames; a file put in its place has another.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t number = 0;
    bool operator==(const FileIdentity&) const = default;
};

class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to `size` bytes; returns 0 at the end of the file. Throws FileError when a read
    // fails.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // The file that was opened; unknown for a file that is not on a disk.
    virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
};

// How far a reader read the log: the replacement carries over what the log gained after it.
struct ReadMark {
    // Whether there was a log to read, and which file it was (unknown for a file not on a disk).
    bool found = false;
    std::optional<FileIdentity> file;
    // The bytes read, and where the last line that had no line end at that point began (the
    // same number when the bytes ended with a line end): a line the reader saw only in part is
    // carried over whole, with what followed it.
    std::uint64_t size = 0;
    std::uint64_t unfinishedLineAt = 0;
};

class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Buffered write. Throws FileError when the system refuses the bytes (disk full, I/O error).
    virtual void write(std::string_view bytes) = 0;
    // Flushes and closes; with `durable` the data is also forced to the disk. Throws FileError.
    // A file destroyed without close() is closed quietly and may have lost buffered bytes.
    virtual void close(bool durable = false) = 0;
};

// The file operations the core needs. One implementation per OS; tests wrap it to inject faults.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing file for reading. Throws FileError (Kind::NotFound when it does not exist).
    virtual std::unique_ptr<InputFile> openForReading(const std::string& path) = 0;

    // Creates the file, or empties it when it exists, for writing. Throws FileError. An existing
    // file is emptied only when the first bytes reach it (or at close()), so a refusal or failure
    // in between (opening the next file of the same job, say) leaves it as it was.
    virtual std::unique_ptr<OutputFile> createOrTruncate(const std::string& path) = 0;

    // Creates a new file for writing, readable by this user alone: null when something stands at
    // the name already (a link included: it is never followed). The files that take another's
    // place by a rename are written so, under a temporary name of their own. Throws FileError.
    virtual std::unique_ptr<OutputFile> createNew(const std::string& path) = 0;

    // Appends all of `bytes`, whole lines, at the end of the file (created when missing), or
    // nothing at all: a write that fails part-way is rolled back to the previous end. When the
    // file does not end with a line end (another program cut its last line), a CR LF goes first,
    // so that the new lines never continue the cut one. Throws FileError.
    virtual void appendAll(const std::string& path, std::string_view bytes) = 0;

    // The steps that a replacement of a file is made of (log_replacement.h in the core puts
    // them together): the system's, or, in a test, ones that fail on purpose.
    virtual FilePrimitives& primitives() = 0;

    // Removes the file if it exists; a missing file is not an error. Throws FileError.
    virtual void removeIfExists(const std::string& path) = 0;
};

// The files the program opens must be plain files: a symbolic link, a FIFO, a device or a folder
// in place of one is refused (FileError, Kind::Other, with this reason) and left as it is.
inline constexpr const char* kNotARegularFile = "not a regular file";
// Nor is a file written that has another name besides (a hard link): the write would land in the
// other file too. Such a file is refused (FileError, Kind::Other, with this reason) and left as it
// is; it may still be read, and the log is replaced by a rename, which leaves the other name's
// file alone.
inline constexpr const char* kMoreThanOneName = "the file has another name (a hard link)";
// The log was replaced or cut shorter by another program during the refresh.
inline constexpr const char* kLogChangedMeanwhile =
    "the log was replaced or cut by another program meanwhile; left as it is";

// What every temporary file of `target` begins with: the target's path and ".tmp-".
std::string temporaryPrefixFor(const std::string& target);

// The length of the random part that follows the prefix in a temporary file's name.
inline constexpr std::size_t kTemporarySuffixLength = 12;

// True when `name` (a file name without folder) is one that a replacement may have left
// beside the file named `targetName`: the prefix and kTemporarySuffixLength letters or digits,
// or the fixed name targetName + ".tmp" that earlier versions used.
bool isTemporaryName(std::string_view targetName, std::string_view name);

// The operating system's file system.
FileSystem& nativeFileSystem();

}  // namespace kuvra
