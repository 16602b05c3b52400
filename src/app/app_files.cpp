/*
 * Joins a folder and the program's fixed file names into paths as plain text, without looking at
 * the disk.
 */
#include "app/app_files.h"

#include <filesystem>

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

RefreshPaths appFilePaths(const std::string& folder)
{
    return {inAppFolder(folder, kLogFileName), inAppFolder(folder, kChartFileName),
            inAppFolder(folder, kSwapFileName), inAppFolder(folder, kLogBackupFileName)};
}

}  // namespace kuvra
