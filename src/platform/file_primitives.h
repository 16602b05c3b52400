#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kuvra {

// What stands at a name of a folder, links not followed.
enum class FileKind {
    Missing,
    Regular,
    Other  // a link, a folder, a FIFO, a device: never opened, replaced or removed
};

struct FileStatus {
    FileKind kind = FileKind::Missing;
    FileIdentity identity;
    std::uint64_t size = 0;
    std::uint32_t links = 0;
    // Made by this user (a leftover of the program's own), as far as the system tells.
    bool mine = false;
};

// An opened file. Every call is one step of a replacement; a failing one throws FileError.
class PrimitiveFile {
public:
    virtual ~PrimitiveFile() = default;
    // What the file is now (its size grows as others append).
    virtual FileStatus status() = 0;
    // Reads up to `size` bytes at `offset`; 0 at the end.
    virtual std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) = 0;
    // Writes some of `bytes`, at least one, at the end of the file as it is at that moment (also
    // when others append to it), and returns how many. On a throw none of them was written.
    virtual std::size_t appendSome(std::string_view bytes) = 0;
    // Forces what was written to the disk.
    virtual void flush() = 0;
    virtual void close() = 0;
};

// What a name of a folder stands for after a second name was asked for.
enum class LinkResult {
    Made,
    NameTaken,    // the new name exists already
    Missing,      // nothing stands at the old name
    Unsupported,  // the volume has no second names: take a copy
};

// An opened folder: every name is a name in it, so that no step can be redirected elsewhere
// between two others.
class PrimitiveFolder {
public:
    virtual ~PrimitiveFolder() = default;
    // The path of `name` in this folder, for messages; the name of `path`, a path in this folder.
    virtual std::string pathOf(const std::string& name) const = 0;
    virtual std::string nameOf(const std::string& path) const = 0;
    virtual FileStatus statAt(const std::string& name) = 0;
    virtual std::vector<std::string> names() = 0;
    // A new regular file for this user alone; null when the name is taken (a link included:
    // it is never followed).
    virtual std::unique_ptr<PrimitiveFile> createExclusive(const std::string& name) = 0;
    // A regular file, opened for reading and shared with other writers; anything else at the
    // name is refused (FileError with kNotARegularFile).
    virtual std::unique_ptr<PrimitiveFile> openForReading(const std::string& name) = 0;
    // The same for reading and appending (appendSome).
    virtual std::unique_ptr<PrimitiveFile> openForAppending(const std::string& name) = 0;
    // A second name `to` for the file at `from`. The file is the same: its mode and owner stay as
    // they are.
    virtual LinkResult link(const std::string& from, const std::string& to) = 0;
    // Gives the file at `from` the name `to`, in one step, over whatever file stood at `to`
    // (while either is open only with FileCapabilities::renameOverOpenFiles).
    virtual void renameOver(const std::string& from, const std::string& to) = 0;
    // Makes the file at `name` readable and writable by this user alone, where the system keeps
    // modes.
    virtual void makePrivate(const std::string& name) = 0;
    // Forces the folder's names to the disk (FileCapabilities::folderFlush).
    virtual void flush() = 0;
    virtual void remove(const std::string& name) = 0;
};

// What the system's file primitives can do.
struct FileCapabilities {
    // A folder can be opened and forced to disk, which makes a rename durable. Without it the
    // rename is written through as it happens, where the system can.
    bool folderFlush = false;
    // A file can be renamed, and renamed over, while it is open, and stays readable by the
    // handles opened before. Without it the replacement lets go of its files before the rename
    // and reaches the old log after it by a second name.
    bool renameOverOpenFiles = false;
};

// The steps a replacement of a file is made of, one implementation per OS. The replacement
// itself (src/app/log_replacement.h) is written once over them.
class FilePrimitives {
public:
    virtual ~FilePrimitives() = default;
    virtual FileCapabilities capabilities() const = 0;
    // The folder that holds `path`; `name` receives the name of `path` in it.
    virtual std::unique_ptr<PrimitiveFolder> openFolderOf(const std::string& path,
                                                          std::string& name) = 0;
    // A regular file by its path, for reading.
    virtual std::unique_ptr<PrimitiveFile> openForReading(const std::string& path) = 0;
    // Copies all of `from`, from its start, to the end of `to`: inside the system where it
    // can.
    virtual void copyAll(PrimitiveFile& from, PrimitiveFile& to) = 0;
    // A short wait for another program's write (about a millisecond).
    virtual void pause() = 0;
};

// The operating system's primitives.
FilePrimitives& nativeFilePrimitives();

}  // namespace kuvra
