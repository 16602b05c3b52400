#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kuvra {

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

class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to `size` bytes; returns 0 at the end of the file. Throws FileError when a read
    // fails.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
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

    // Creates the file, or empties it when it exists, for writing. Throws FileError.
    virtual std::unique_ptr<OutputFile> createOrTruncate(const std::string& path) = 0;

    // Appends all of `bytes` at the end of the file (created when missing), or nothing at all:
    // a write that fails part-way is rolled back to the previous end. Throws FileError.
    virtual void appendAll(const std::string& path, std::string_view bytes) = 0;

    // Replaces `target` with a copy of `source` so that a crash at any moment leaves either the
    // old or the new target: copy to a new temporary file beside it (a name of its own, created
    // exclusively), force it to disk, rename it over `target`, force the folder. Temporary files
    // of `target` that earlier runs left behind are removed first. `source` stays as it is.
    // Throws FileError; on a failure the target is untouched and the temporary file is removed
    // where possible.
    virtual void replaceDurably(const std::string& source, const std::string& target) = 0;

    // Removes the file if it exists; a missing file is not an error. Throws FileError.
    virtual void removeIfExists(const std::string& path) = 0;
};

// The files the program opens must be plain files: a symbolic link, a FIFO, a device or a folder
// in place of one is refused (FileError, Kind::Other, with this reason) and left as it is.
inline constexpr const char* kNotARegularFile = "not a regular file";

// What every temporary file of `target` begins with: the target's path and ".tmp-".
std::string temporaryPrefixFor(const std::string& target);

// The length of the random part that follows the prefix in a temporary file's name.
inline constexpr std::size_t kTemporarySuffixLength = 12;

// True when `name` (a file name without folder) is one that replaceDurably() may have left
// beside the file named `targetName`: the prefix and kTemporarySuffixLength letters or digits,
// or the fixed name targetName + ".tmp" that earlier versions used.
bool isTemporaryName(std::string_view targetName, std::string_view name);

// The operating system's file system.
FileSystem& nativeFileSystem();

}  // namespace kuvra
