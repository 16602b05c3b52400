#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "support/faulty_file_primitives.h"

namespace kuvra::test {

enum class FileOp {
    Open,
    Read,
    Create,
    Write,
    Close,
    Append,
    Replace,
    Remove
};

// Wraps a real FileSystem and makes chosen operations fail the way a full disk or a refused
// file does. Operations are counted per kind (and per path part, when a rule names one). A
// replacement (Replace, counted and failed as it begins) runs over primitives that fail at a
// chosen step: steps().
class FaultyFileSystem final : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& inner) : inner_(inner), steps_(inner.primitives())
    {
        steps_.onReplacement = [this](const std::string& path) { check(FileOp::Replace, path); };
    }
    FaultyFileSystem(const FaultyFileSystem&) = delete;
    FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

    // Fails the nth (1-based) operation of `op` on paths containing `pathPart`; nth 0: every one.
    // A Write fault with `shortWrite` first passes half of the bytes through.
    void fail(FileOp op, int nth, std::string pathPart = "",
              std::string reason = "No space left on device", bool shortWrite = false,
              FileError::Kind kind = FileError::Kind::Other)
    {
        rules_.push_back({op, nth, std::move(pathPart), std::move(reason), shortWrite, kind, 0});
    }
    void clearFaults() { rules_.clear(); }
    // How many operations of `op` ran, failed ones included.
    int count(FileOp op) const { return counts_[static_cast<std::size_t>(op)]; }
    // Reads hand out at most this many bytes at a time (to fail part-way through a small file).
    std::size_t maxReadSize = static_cast<std::size_t>(-1);
    // Runs before each operation is counted (a reader of the files between two steps, say).
    std::function<void(FileOp op, const std::string& path)> beforeOperation;

    std::unique_ptr<InputFile> openForReading(const std::string& path) override
    {
        check(FileOp::Open, path);
        return std::make_unique<Input>(*this, inner_.openForReading(path), path);
    }
    std::unique_ptr<OutputFile> createOrTruncate(const std::string& path) override
    {
        check(FileOp::Create, path);
        return std::make_unique<Output>(*this, inner_.createOrTruncate(path), path);
    }
    // Counted and failed as a Create.
    std::unique_ptr<OutputFile> createNew(const std::string& path) override
    {
        check(FileOp::Create, path);
        std::unique_ptr<OutputFile> made = inner_.createNew(path);
        return made ? std::make_unique<Output>(*this, std::move(made), path) : nullptr;
    }
    void appendAll(const std::string& path, std::string_view bytes) override
    {
        check(FileOp::Append, path);
        inner_.appendAll(path, bytes);
    }
    FilePrimitives& primitives() override { return steps_; }
    FaultyFilePrimitives& steps() { return steps_; }
    void removeIfExists(const std::string& path) override
    {
        check(FileOp::Remove, path);
        inner_.removeIfExists(path);
    }

private:
    struct Rule {
        FileOp op;
        int nth;
        std::string pathPart;
        std::string reason;
        bool shortWrite;
        FileError::Kind kind;
        int seen;
    };

    // Counts the operation; returns the rule that makes it fail, or null.
    const Rule* match(FileOp op, const std::string& path)
    {
        if (beforeOperation)
            beforeOperation(op, path);
        ++counts_[static_cast<std::size_t>(op)];
        const Rule* failing = nullptr;
        for (Rule& rule : rules_) {
            if (rule.op != op || path.find(rule.pathPart) == std::string::npos)
                continue;
            ++rule.seen;
            if (!failing && (rule.nth == 0 || rule.seen == rule.nth))
                failing = &rule;
        }
        return failing;
    }
    void check(FileOp op, const std::string& path)
    {
        if (const Rule* rule = match(op, path))
            throw FileError(rule->kind, "injected failure", path, rule->reason);
    }

    class Input final : public InputFile {
    public:
        Input(FaultyFileSystem& owner, std::unique_ptr<InputFile> inner, std::string path)
            : owner_(owner), inner_(std::move(inner)), path_(std::move(path))
        {
        }
        std::size_t read(char* buffer, std::size_t size) override
        {
            owner_.check(FileOp::Read, path_);
            return inner_->read(buffer, std::min(size, owner_.maxReadSize));
        }
        std::optional<FileIdentity> identity() const override { return inner_->identity(); }

    private:
        FaultyFileSystem& owner_;
        std::unique_ptr<InputFile> inner_;
        std::string path_;
    };

    class Output final : public OutputFile {
    public:
        Output(FaultyFileSystem& owner, std::unique_ptr<OutputFile> inner, std::string path)
            : owner_(owner), inner_(std::move(inner)), path_(std::move(path))
        {
        }
        void write(std::string_view bytes) override
        {
            if (const Rule* rule = owner_.match(FileOp::Write, path_)) {
                if (rule->shortWrite) {
                    inner_->write(bytes.substr(0, bytes.size() / 2));
                    inner_->close();
                }
                throw FileError(rule->kind, "injected failure", path_, rule->reason);
            }
            inner_->write(bytes);
        }
        void close(bool durable) override
        {
            owner_.check(FileOp::Close, path_);
            inner_->close(durable);
        }

    private:
        FaultyFileSystem& owner_;
        std::unique_ptr<OutputFile> inner_;
        std::string path_;
    };

    FileSystem& inner_;
    FaultyFilePrimitives steps_;
    std::vector<Rule> rules_;
    int counts_[8] = {};
};

// An OutputFile that keeps what is written in memory.
class StringOutputFile final : public OutputFile {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    void close(bool durable) override
    {
        closed = true;
        closedDurably = durable;
    }
    std::string text;
    bool closed = false;
    bool closedDurably = false;
};

// An InputFile over bytes held in memory, handing out at most `chunk` bytes per read.
class StringInputFile final : public InputFile {
public:
    StringInputFile(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk)
    {
    }
    std::size_t read(char* buffer, std::size_t size) override
    {
        const std::size_t n = std::min({size, chunk_, bytes_.size() - pos_});
        bytes_.copy(buffer, n, pos_);
        pos_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

}  // namespace kuvra::test
