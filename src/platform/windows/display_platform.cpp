#include "platform/display_platform.h"

namespace kuvra {

DisplayChoice chooseDisplayPlatform()
{
    return {};  // one window system: Qt's own platform embeds the panes' windows
}

}  // namespace kuvra
