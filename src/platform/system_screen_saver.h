#pragma once

#include <memory>

#include "platform/screen_saver.h"

namespace kuvra {

// The screen-saver query of this operating system. Its running() answers 0 when the system
// cannot be asked, so a failed query records as "not running".
std::unique_ptr<ScreenSaver> makeSystemScreenSaver();

}  // namespace kuvra
