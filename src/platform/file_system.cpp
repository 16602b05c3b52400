/*
 * Holds the parts of the file layer that need no system calls: the error type, and the naming rule
 * by which leftover temporary files are told from others.
 */
#include "platform/file_system.h"

#include <utility>

namespace kuvra {

// The base class is initialised first, so the message is built before the strings are moved into
// the members.
FileError::FileError(Kind kind, std::string operation, std::string path, std::string reason)
    : std::runtime_error(operation + ": " + path + ": " + reason), kind_(kind),
      operation_(std::move(operation)), path_(std::move(path)), reason_(std::move(reason))
{
}

std::string temporaryPrefixFor(const std::string& target)
{
    return target + ".tmp-";
}

bool isTemporaryName(std::string_view targetName, std::string_view name)
{
    if (name.size() < targetName.size() || name.substr(0, targetName.size()) != targetName)
        return false;
    const std::string_view rest = name.substr(targetName.size());
    if (rest == ".tmp")
        return true;
    constexpr std::string_view kMark = ".tmp-";
    // The length must match exactly: after "log.txt.tmp-" 12 letters or digits are accepted, 11 or
    // 13 are not.
    if (rest.size() != kMark.size() + kTemporarySuffixLength ||
        rest.substr(0, kMark.size()) != kMark)
        return false;
    for (const char c : rest.substr(kMark.size())) {
        const bool letterOrDigit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

}  // namespace kuvra
