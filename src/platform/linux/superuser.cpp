#include "platform/superuser.h"

#include <unistd.h>

namespace kuvra {

bool runningAsSuperuser()
{
    return geteuid() == 0;
}

}  // namespace kuvra
