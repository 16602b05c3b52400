#pragma once

#include <string>
#include <string_view>

#include "app/refresh_job.h"

namespace kuvra {

// The program's files in its application folder.
inline constexpr std::string_view kLogFileName = "Kuvra.log";
inline constexpr std::string_view kChartFileName = "Kuvra.html";
inline constexpr std::string_view kSwapFileName = "Kuvra.swp";
// The log as it was before a refresh that dropped lines of it that were not records.
inline constexpr std::string_view kLogBackupFileName = "Kuvra.log.bak";
// Held by the running copy; a second copy on the same folder finds it taken.
inline constexpr std::string_view kLockFileName = "Kuvra.lock";

// `name` in `folder`, joined with the system's separator; `name` alone for an empty folder.
std::string inAppFolder(const std::string& folder, std::string_view name);

// The log, the chart page, the swap file and the log's backup of the application folder `folder`,
// by their whole paths (a relative `folder` is taken from the current folder).
RefreshPaths appFilePaths(const std::string& folder);

}  // namespace kuvra
