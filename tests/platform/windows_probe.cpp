// Reads back, through the Windows API, what a built Kuvra.exe carries and what its window holds:
//   kuvra_windows_probe version EXE ICO   the version resource's strings and language, and
//                                         whether the program file's icons are the images of ICO
//   kuvra_windows_probe windows TITLE     the top-level windows titled TITLE and their child
//                                         windows, class and text (the panes name their address)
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

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::string mode = argc > 1 ? utf8FromWide(argv[1]) : "";
    if (mode == "version" && argc == 4)
        return version(utf8FromWide(argv[2]), utf8FromWide(argv[3]));
    if (mode == "windows" && argc == 3)
        return windows(utf8FromWide(argv[2]));
    std::fprintf(stderr, "usage: kuvra_windows_probe version EXE ICO | windows TITLE\n");
    return 2;
}
