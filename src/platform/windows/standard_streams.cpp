#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace kuvra {

std::FILE* setStandardStreamsAside()
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int own = _dup(_fileno(stderr));
    if (own < 0)
        return stderr;
    std::FILE* ownStream = _fdopen(own, "w");
    const int nowhere = _open("NUL", _O_WRONLY | _O_NOINHERIT);
    if (ownStream == nullptr || nowhere < 0) {
        if (ownStream != nullptr)
            std::fclose(ownStream);
        else
            _close(own);
        if (nowhere >= 0)
            _close(nowhere);
        return stderr;
    }
    std::setvbuf(ownStream, nullptr, _IONBF, 0);
    _dup2(nowhere, _fileno(stdout));
    _dup2(nowhere, _fileno(stderr));
    _close(nowhere);
    return ownStream;
}

bool reachStandardStreams()
{
    // Streams handed in (redirected to a file or a pipe, or a console program's) are used as
    // they are.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN)
        return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    std::FILE* ignored = nullptr;
    freopen_s(&ignored, "CONOUT$", "w", stdout);
    freopen_s(&ignored, "CONOUT$", "w", stderr);
    return true;
}

}  // namespace kuvra
