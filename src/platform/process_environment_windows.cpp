// Windows keeps the command line and the environment in UTF-16; the narrow copies a C++ program
// gets are in the ANSI code page, which cannot hold every file name.
#include <windows.h>

#include <shellapi.h>

#include "platform/process_environment.h"

namespace kuvra {
namespace {

// `length` counts UTF-16 units without a terminator, so neither call counts or writes one. The
// first call measures, the second fills.
std::string utf8(const wchar_t* wide, int length)
{
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
    return text;
}

std::wstring widen(const char* text)
{
    // The length -1 includes the terminator: "PATH" measures 5, and the resize below drops the
    // last. A failed conversion measures 0, and the minimum of 1 keeps that resize from
    // underflowing.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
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
    // The array and its strings are one block, so a single LocalFree releases them all.
    LocalFree(arguments);
    return result;
}

std::string environmentVariable(const char* name)
{
    const std::wstring wideName = widen(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    // The measured size counts the terminator, this result does not: "abc" gives 4, then 3. A
    // value that grew between the calls no longer fits, and the result is then empty.
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    return utf8(value.data(), static_cast<int>(length < size ? length : 0));
}

}  // namespace kuvra
