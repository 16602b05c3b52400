#pragma once

#include <cstdio>
#include <string>

namespace kuvra {

// The one way out for the lines the program and its tools tell their user: what went wrong,
// what was set aside, why the program ends. Each line is handed over without the program's
// prefix and without a line end; the sink puts both.
class UserLines {
public:
    // The prefix of every line, the same for the program and its tools.
    static constexpr const char* kPrefix = "kuvra: ";

    virtual ~UserLines() = default;
    virtual void tell(const std::string& line) = 0;
};

// Standard error (or the stream the caller gives), one line each.
class StreamLines final : public UserLines {
public:
    explicit StreamLines(std::FILE* stream = stderr) : stream_(stream) {}
    void tell(const std::string& line) override;

private:
    std::FILE* stream_;
};

// The process's own sink: standard error.
UserLines& standardErrorLines();

}  // namespace kuvra
