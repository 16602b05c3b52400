#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

// Present only in a program built with a sanitizer: where its reports are written.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace kuvra {

std::FILE* setStandardStreamsAside()
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Our own copy of the standard error, not inherited by the processes started later.
    const int own = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return stderr;
    std::FILE* ownStream = fdopen(own, "w");
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (ownStream == nullptr || nowhere < 0) {
        if (ownStream != nullptr)
            std::fclose(ownStream);
        else
            close(own);
        if (nowhere >= 0)
            close(nowhere);
        return stderr;
    }
    std::setvbuf(ownStream, nullptr, _IOLBF, 0);
    // A sanitizer's report is the program's own finding, never the engine's chatter.
    if (__sanitizer_set_report_fd != nullptr)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(own)));
    // dup2 clears close-on-exec on the copies: the engine's processes inherit nowhere.
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
    return ownStream;
}

bool reachStandardStreams()
{
    return true;
}

}  // namespace kuvra
