#include "platform/file_system.h"

#include <utility>

namespace kuvra {

FileError::FileError(Kind kind, std::string operation, std::string path, std::string reason)
    : std::runtime_error(operation + ": " + path + ": " + reason), kind_(kind),
      operation_(std::move(operation)), path_(std::move(path)), reason_(std::move(reason))
{
}

std::string temporaryFor(const std::string& target)
{
    return target + ".tmp";
}

}  // namespace kuvra
