// Reads back, through the Windows API, what a built Kuvra.exe carries and what its window holds:
//   kuvra_windows_probe version EXE ICO   the version resource's strings and language, and
//                                         whether the program file's icons are the images of ICO
//   kuvra_windows_probe windows TITLE     the top-level windows titled TITLE and their child
//                                         windows, class and text (the panes name their address)
//   kuvra_windows_probe send PIPE TEXT    connects to the named pipe PIPE as a client, writes
//                                         TEXT ("\n" in it a line end) and tells what came back
//                                         and whether the server closed its end within 10 s
//   kuvra_windows_probe timechange        tells every top-level window that the system time was
//                                         set (WM_TIMECHANGE), as the system's clock settings do
// One "name: value" line each, in UTF-8; exit 1 when the file or the window cannot be read.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/windows_helpers.h"

namespace {

using kuvra::test::utf8FromWide;
using kuvra::test::wideFromUtf8;

std::string versionString(const std::vector<unsigned char>& info, const wchar_t* block,
                          const wchar_t* name)
{
    const std::wstring path = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0)
        return "(none)";
    return utf8FromWide(static_cast<const wchar_t*>(value));
}

// The .ico file's images in order: each directory entry names its bytes by size and offset.
std::vector<std::string> iconImages(const std::string& icoPath)
{
    std::ifstream in(icoPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> images;
    if (bytes.size() < 6)
        return images;
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const auto dword = [&](std::size_t at) { return word(at) | word(at + 2) << 16; };
    const unsigned count = word(4);
    for (unsigned i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::size_t size = dword(entry + 8), offset = dword(entry + 12);
        if (offset + size <= bytes.size())
            images.push_back(bytes.substr(offset, size));
    }
    return images;
}

BOOL CALLBACK countIcon(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

int version(const std::string& exe, const std::string& ico)
{
    const std::wstring path = wideFromUtf8(exe);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        std::printf("error: no version resource in %s\n", exe.c_str());
        return 1;
    }
    std::vector<unsigned char> info(size);
    GetFileVersionInfoW(path.c_str(), 0, size, info.data());
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    UINT length = 0;
    wchar_t block[16] = L"";
    if (VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &length) &&
        length >= sizeof(Translation)) {
        std::printf("language: %04x\ncode page: %u\n", translation->language,
                    translation->codePage);
        std::swprintf(block, 16, L"%04x%04x", translation->language, translation->codePage);
    }
    for (const wchar_t* name : {L"ProductName", L"InternalName", L"FileDescription", L"FileVersion",
                                L"ProductVersion", L"OriginalFilename", L"CompanyName"})
        std::printf("%s: %s\n", utf8FromWide(name).c_str(),
                    versionString(info, block, name).c_str());
    VS_FIXEDFILEINFO* fixed = nullptr;
    if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        std::printf("fixed file version: %u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                    unsigned{LOWORD(fixed->dwFileVersionMS)},
                    unsigned{HIWORD(fixed->dwFileVersionLS)},
                    unsigned{LOWORD(fixed->dwFileVersionLS)});

    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        std::printf("error: cannot load %s as a data file\n", exe.c_str());
        return 1;
    }
    int groups = 0;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, countIcon,
                       reinterpret_cast<LONG_PTR>(&groups));
    // The resource compiler numbers the images of the first icon from 1, in the file's order.
    const std::vector<std::string> images = iconImages(ico);
    int same = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(i + 1), MAKEINTRESOURCEW(3));
        if (!found)
            continue;
        const DWORD bytes = SizeofResource(module, found);
        const void* data = LockResource(LoadResource(module, found));
        if (data && bytes == images[i].size() && std::memcmp(data, images[i].data(), bytes) == 0)
            ++same;
    }
    std::printf("icon groups: %d\nicon images: %zu of %zu the same as the icon file\n", groups,
                static_cast<std::size_t>(same), images.size());
    FreeLibrary(module);
    return 0;
}

struct Search {
    std::wstring title;
    int found = 0;
};

BOOL CALLBACK printChild(HWND window, LPARAM depth)
{
    wchar_t className[256] = L"", text[2048] = L"";
    GetClassNameW(window, className, 256);
    GetWindowTextW(window, text, 2048);
    std::printf("child: %s | %s\n", utf8FromWide(className).c_str(), utf8FromWide(text).c_str());
    (void)depth;
    return TRUE;
}

BOOL CALLBACK findTopLevel(HWND window, LPARAM searchAddress)
{
    auto* search = reinterpret_cast<Search*>(searchAddress);
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    if (search->title != text)
        return TRUE;
    ++search->found;
    std::printf("window: %s visible %d\n", utf8FromWide(text).c_str(),
                IsWindowVisible(window) ? 1 : 0);
    EnumChildWindows(window, printChild, 0);
    return TRUE;
}

int windows(const std::string& title)
{
    Search search{wideFromUtf8(title)};
    EnumWindows(findTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found > 0 ? 0 : 1;
}

// Bytes as one line: a line end as "\n", other control bytes as "\xNN".
std::string escaped(const std::string& bytes)
{
    std::string text;
    for (const unsigned char c : bytes) {
        if (c == '\n') {
            text += "\\n";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Waits for an overlapped operation: true when it ended well, false when it failed or did not
// end within `ms` (then it is cancelled; `timedOut` says which).
bool await(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, DWORD ms, DWORD& bytes,
           bool& timedOut)
{
    bytes = 0;
    timedOut = false;
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    if (WaitForSingleObject(overlapped.hEvent, ms) != WAIT_OBJECT_0) {
        timedOut = true;
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &bytes, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, &bytes, FALSE) != FALSE;
}

int send(const std::wstring& name, const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            bytes += '\n';
            ++i;
        } else {
            bytes += text[i];
        }
    }
    const std::wstring path = L"\\\\.\\pipe\\" + name;
    const HANDLE pipe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        std::printf("connected: no (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("connected: yes\n");
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD done = 0;
    bool timedOut = false;
    std::size_t written = 0;
    // The server may take part of the text and then close its end.
    while (written < bytes.size()) {
        const BOOL started =
            WriteFile(pipe, bytes.data() + written, static_cast<DWORD>(bytes.size() - written),
                      nullptr, &overlapped);
        if (!await(pipe, overlapped, started, 10000, done, timedOut))
            break;
        written += done;
    }
    std::printf("written: %zu of %zu\n", written, bytes.size());
    std::string answer;
    const char* end = "open";
    for (;;) {
        char buffer[256];
        const BOOL started = ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped);
        if (await(pipe, overlapped, started, 10000, done, timedOut) && done > 0) {
            answer.append(buffer, done);
            continue;
        }
        if (!timedOut)
            end = "closed";
        break;
    }
    std::printf("answer: %s\nend: %s\n", escaped(answer).c_str(), end);
    CloseHandle(overlapped.hEvent);
    CloseHandle(pipe);
    return 0;
}

// Sent, not posted, as the system's time settings send it: the call returns once every window
// has handled it (or, for a window that hangs, when it is given up).
int timeChange()
{
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(HWND_BROADCAST, WM_TIMECHANGE, 0, 0, SMTO_ABORTIFHUNG, 5000,
                            &ignored) == 0) {
        std::printf("error: WM_TIMECHANGE was not sent (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("sent: WM_TIMECHANGE\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::string mode = argc > 1 ? utf8FromWide(argv[1]) : "";
    if (mode == "version" && argc == 4)
        return version(utf8FromWide(argv[2]), utf8FromWide(argv[3]));
    if (mode == "windows" && argc == 3)
        return windows(utf8FromWide(argv[2]));
    if (mode == "send" && argc == 4)
        return send(argv[2], utf8FromWide(argv[3]));
    if (mode == "timechange" && argc == 2)
        return timeChange();
    std::fprintf(stderr, "usage: kuvra_windows_probe version EXE ICO | windows TITLE | "
                         "send PIPE TEXT | timechange\n");
    return 2;
}
