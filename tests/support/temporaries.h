#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kuvra::test {

// The temporary files of `target` that lie beside it, by name, sorted.
inline std::vector<std::string> temporariesOf(const std::string& target)
{
    const std::filesystem::path path(target);
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (isTemporaryName(path.filename().string(), name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A name that a temporary file of `target` left by a crash could have.
inline std::string leftoverTemporaryOf(const std::string& target)
{
    return temporaryPrefixFor(target) + std::string(kTemporarySuffixLength, 'q');
}

}  // namespace kuvra::test
