// Windows keeps the command line and the environment in UTF-16; the narrow copies a C++ program
// gets are in the ANSI code page, which cannot hold every file name.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/process_environment.h"
#include "platform/windows/wide_text.h"

namespace kuvra {
namespace {

std::string utf8(const wchar_t* wide, int length)
{
    return length > 0 ? utf8FromWide(std::wstring_view(wide, static_cast<std::size_t>(length)))
                      : std::string();
}

}  // namespace

std::vector<std::string> commandLineArguments(int, char**)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    if (arguments == nullptr)
        return result;
    for (int i = 1; i < count; ++i)
        result.push_back(utf8(arguments[i], static_cast<int>(wcslen(arguments[i]))));
    LocalFree(arguments);
    return result;
}

std::string environmentVariable(const char* name)
{
    const std::wstring wideName = wideFromUtf8(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    return utf8(value.data(), static_cast<int>(length < size ? length : 0));
}

std::string executablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0)
            return {};
        if (length < size)
            return utf8(path.data(), static_cast<int>(length));
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

bool writeStandardOutput(std::string_view bytes)
{
    // The C runtime's text mode would turn every LF into CR LF.
    std::fflush(stdout);
    if (_setmode(_fileno(stdout), _O_BINARY) == -1)
        return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
}

}  // namespace kuvra
