/*
 * Puts a numbered, recorded step in front of file operations that are then handed to another
 * FilePrimitives. Folders and files it opens come back wrapped in Folder and File, which report to
 * the same owner, so a single sequence numbers the steps across all open handles. The shared path
 * is step(): it runs the test's callback, records the step and, if a fault is due, throws before
 * the inner call is made. The handles keep a reference to their owner, and the owner one to the
 * inner primitives, so the inner primitives must live longest and the handles shortest.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_primitives.h"

namespace kuvra::test {

// One call of a file primitive: one step of a replacement.
enum class FileStep {
    OpenFolder,
    OpenForReading,
    CopyAll,
    Pause,
    Status,
    ReadAt,
    AppendSome,
    FlushFile,
    CloseFile,
    StatAt,
    ListNames,
    CreateExclusive,
    OpenInFolder,
    OpenForAppending,
    Link,
    RenameOver,
    FlushFolder,
    Remove,
    MakePrivate
};

// Indexes the table by the enumerator's value, so the names must stay in the order of FileStep: a
// step inserted in one place only would shift every later name.
inline const char* nameOf(FileStep step)
{
    static constexpr const char* kNames[] = {
        "OpenFolder",   "OpenForReading",   "CopyAll",    "Pause",
        "Status",       "ReadAt",           "AppendSome", "FlushFile",
        "CloseFile",    "StatAt",           "ListNames",  "CreateExclusive",
        "OpenInFolder", "OpenForAppending", "Link",       "RenameOver",
        "FlushFolder",  "Remove",           "MakePrivate"};
    return kNames[static_cast<int>(step)];
}

// Wraps real file primitives, counts every call as a step, and makes a chosen step fail the way
// a full disk or an I/O error does: the nth step of all, or the nth of one kind. A step that
// fails does nothing. `beforeStep` runs before each step (another program's writes, say).
class FaultyFilePrimitives final : public FilePrimitives {
public:
    explicit FaultyFilePrimitives(FilePrimitives& inner) : inner_(inner) {}

    // Fails the nth (1-based) step counted from now; 0: none.
    void failAtStep(int nth) { failAt_ = nth == 0 ? 0 : steps() + nth; }
    // Fails the nth (1-based) step of `kind` counted from now.
    void failStep(FileStep kind, int nth)
    {
        // One kind fault is held at a time, so a second call replaces the first, while a
        // failAtStep fault stays armed beside it. With two AppendSome steps in the trace,
        // failStep(AppendSome, 1) stores 3 and the next AppendSome throws.
        failKind_ = kind;
        failKindAt_ = countOf(kind) + nth;
    }
    // Leaves the trace alone, so numbering goes on; faults armed later still count from the moment
    // they are armed.
    void clearFaults()
    {
        failAt_ = 0;
        failKindAt_ = 0;
    }
    int steps() const { return static_cast<int>(trace.size()); }
    int countOf(FileStep kind) const
    {
        int n = 0;
        for (const FileStep step : trace)
            n += step == kind ? 1 : 0;
        return n;
    }

    // Also the counter behind steps() and countOf(), so emptying it restarts the numbering that
    // armed faults are compared with.
    std::vector<FileStep> trace;  // every step so far, in order
    std::function<void(int step, FileStep kind)> beforeStep;
    // Runs first when a replacement opens the folder of `path` (FaultyFileSystem's count).
    std::function<void(const std::string& path)> onReplacement;
    // The volume has no second names: every link is unsupported (and no step).
    bool noSecondNames = false;
    // Read when the fault fires, not when it is armed.
    std::string reason = "Input/output error";

    // What the primitives say they can do, in place of what the system's can (the way of
    // another system, tried here).
    std::optional<FileCapabilities> capabilitiesInstead;

    // Not a step. The inner primitives are asked even when the replacement is set, because
    // value_or evaluates its argument first.
    FileCapabilities capabilities() const override
    {
        return capabilitiesInstead.value_or(inner_.capabilities());
    }

    std::unique_ptr<PrimitiveFolder> openFolderOf(const std::string& path,
                                                  std::string& name) override
    {
        // Comes before the step, so if this callback throws, no OpenFolder is recorded and the
        // folder is not opened.
        if (onReplacement)
            onReplacement(path);
        step(FileStep::OpenFolder, path);
        return std::make_unique<Folder>(*this, inner_.openFolderOf(path, name));
    }
    std::unique_ptr<PrimitiveFile> openForReading(const std::string& path) override
    {
        step(FileStep::OpenForReading, path);
        return std::make_unique<File>(*this, inner_.openForReading(path), path);
    }
    void copyAll(PrimitiveFile& from, PrimitiveFile& to) override
    {
        // The casts hold only for files handed out by this wrapper or its folders. Both are
        // unwrapped so that the inner primitives get back their own files; the path reported is
        // the destination's.
        step(FileStep::CopyAll, static_cast<File&>(to).path());
        inner_.copyAll(*static_cast<File&>(from).inner(), *static_cast<File&>(to).inner());
    }
    void pause() override
    {
        step(FileStep::Pause, "");
        inner_.pause();
    }

private:
    void step(FileStep kind, const std::string& path)
    {
        // Taken before the step is recorded, hence the + 1. During the callback steps() is still n
        // - 1, so a callback that calls failAtStep(1) makes this very step fail.
        const int n = steps() + 1;
        if (beforeStep)
            beforeStep(n, kind);
        // Recorded before the fault test, so failed steps count too and countOf(kind) below
        // includes this one. As the counts then move past the target, a fault fires once and a
        // retry of the same step gets through.
        trace.push_back(kind);
        const bool failing =
            (failAt_ != 0 && n == failAt_) ||
            (failKindAt_ != 0 && kind == failKind_ && countOf(kind) == failKindAt_);
        if (failing)
            throw FileError(FileError::Kind::Other, "injected failure", path, reason);
    }

    class File final : public PrimitiveFile {
    public:
        File(FaultyFilePrimitives& owner, std::unique_ptr<PrimitiveFile> inner, std::string path)
            : owner_(owner), inner_(std::move(inner)), path_(std::move(path))
        {
        }
        PrimitiveFile* inner() { return inner_.get(); }
        const std::string& path() const { return path_; }
        FileStatus status() override
        {
            owner_.step(FileStep::Status, path_);
            return inner_->status();
        }
        std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override
        {
            owner_.step(FileStep::ReadAt, path_);
            return inner_->readAt(offset, buffer, size);
        }
        std::size_t appendSome(std::string_view bytes) override
        {
            owner_.step(FileStep::AppendSome, path_);
            return inner_->appendSome(bytes);
        }
        void flush() override
        {
            owner_.step(FileStep::FlushFile, path_);
            inner_->flush();
        }
        void close() override
        {
            // When this step fails the inner file is not closed here; it is let go when the File
            // is destroyed.
            owner_.step(FileStep::CloseFile, path_);
            inner_->close();
        }

    private:
        FaultyFilePrimitives& owner_;
        std::unique_ptr<PrimitiveFile> inner_;
        std::string path_;
    };

    class Folder final : public PrimitiveFolder {
    public:
        Folder(FaultyFilePrimitives& owner, std::unique_ptr<PrimitiveFolder> inner)
            : owner_(owner), inner_(std::move(inner))
        {
        }
        // Neither name lookup is a step, so the methods below can build the path for an error
        // without disturbing the count.
        std::string pathOf(const std::string& name) const override { return inner_->pathOf(name); }
        std::string nameOf(const std::string& path) const override { return inner_->nameOf(path); }
        FileStatus statAt(const std::string& name) override
        {
            owner_.step(FileStep::StatAt, pathOf(name));
            return inner_->statAt(name);
        }
        std::vector<std::string> names() override
        {
            owner_.step(FileStep::ListNames, pathOf(""));
            return inner_->names();
        }
        std::unique_ptr<PrimitiveFile> createExclusive(const std::string& name) override
        {
            owner_.step(FileStep::CreateExclusive, pathOf(name));
            std::unique_ptr<PrimitiveFile> made = inner_->createExclusive(name);
            // Null is passed on as null: a File wrapped around it would look like a created file
            // to the caller.
            if (!made)
                return nullptr;
            return std::make_unique<File>(owner_, std::move(made), pathOf(name));
        }
        std::unique_ptr<PrimitiveFile> openForReading(const std::string& name) override
        {
            owner_.step(FileStep::OpenInFolder, pathOf(name));
            return std::make_unique<File>(owner_, inner_->openForReading(name), pathOf(name));
        }
        std::unique_ptr<PrimitiveFile> openForAppending(const std::string& name) override
        {
            owner_.step(FileStep::OpenForAppending, pathOf(name));
            return std::make_unique<File>(owner_, inner_->openForAppending(name), pathOf(name));
        }
        LinkResult link(const std::string& from, const std::string& to) override
        {
            // Tested ahead of the step, so beforeStep does not run and the numbers of later steps
            // do not shift.
            if (owner_.noSecondNames)
                return LinkResult::Unsupported;
            owner_.step(FileStep::Link, pathOf(to));
            return inner_->link(from, to);
        }
        void renameOver(const std::string& from, const std::string& to) override
        {
            owner_.step(FileStep::RenameOver, pathOf(to));
            inner_->renameOver(from, to);
        }
        void flush() override
        {
            owner_.step(FileStep::FlushFolder, pathOf(""));
            inner_->flush();
        }
        void remove(const std::string& name) override
        {
            owner_.step(FileStep::Remove, pathOf(name));
            inner_->remove(name);
        }
        void makePrivate(const std::string& name) override
        {
            owner_.step(FileStep::MakePrivate, pathOf(name));
            inner_->makePrivate(name);
        }

    private:
        FaultyFilePrimitives& owner_;
        std::unique_ptr<PrimitiveFolder> inner_;
    };

    FilePrimitives& inner_;
    int failAt_ = 0;
    // Has no effect while failKindAt_ is 0.
    FileStep failKind_ = FileStep::OpenFolder;
    int failKindAt_ = 0;
};

}  // namespace kuvra::test
