// Windows has no runtime folder of sockets (the channel for later starts is a named pipe that
// only this user may open) and no soft limit of open handles.
#include "platform/runtime_folder.h"

namespace kuvra {

RuntimeFolder privateRuntimeFolder()
{
    return {};
}

std::string settleRuntimeFolder()
{
    return {};
}

void raiseOpenFileLimit() {}

}  // namespace kuvra
