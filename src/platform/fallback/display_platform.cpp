#include "platform/display_platform.h"

namespace kuvra {

DisplayChoice chooseDisplayPlatform()
{
    return {};  // a system the program does not know: Qt's own choice, panes embedded
}

}  // namespace kuvra
