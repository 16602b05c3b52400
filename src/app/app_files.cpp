#include "app/app_files.h"

#include <filesystem>
#include <system_error>

namespace kuvra {

std::string inAppFolder(const std::string& folder, std::string_view name)
{
    // Also keeps back() below from being called on an empty string, which is undefined.
    if (folder.empty())
        return std::string(name);
    constexpr auto separator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::string path = folder;
    if (path.back() != '/' && path.back() != separator)
        path += separator;
    path += name;
    return path;
}

RefreshPaths appFilePaths(const std::string& relativeOrNot)
{
    // By their whole paths, so that every message names the file it is about wherever the
    // program was started ("." for kuvra-refresh run in the folder).
    std::string folder = relativeOrNot;
    const std::filesystem::path given(std::u8string(folder.begin(), folder.end()));
    if (!folder.empty() && given.is_relative() && !given.has_root_directory()) {
        std::error_code error;
        const std::filesystem::path whole = std::filesystem::absolute(given, error);
        if (!error) {
            const std::u8string text = whole.lexically_normal().u8string();
            folder.assign(text.begin(), text.end());
        }
    }
    return {inAppFolder(folder, kLogFileName), inAppFolder(folder, kChartFileName),
            inAppFolder(folder, kSwapFileName), inAppFolder(folder, kLogBackupFileName)};
}

}  // namespace kuvra
