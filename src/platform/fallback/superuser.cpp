#include "platform/superuser.h"

namespace kuvra {

bool runningAsSuperuser()
{
    return false;  // a system the program does not know cannot tell
}

}  // namespace kuvra
