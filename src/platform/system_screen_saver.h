#pragma once

#include <memory>
#include <string>

#include "platform/screen_saver.h"

namespace kuvra {

// The screen-saver query of this operating system. Its running() answers 0 when the system
// cannot be asked, so a failed query records as "not running". `notice`, where given, gets the
// line that tells the user what will be recorded when nothing can be asked at all (else empty).
std::unique_ptr<ScreenSaver> makeSystemScreenSaver(std::string* notice = nullptr);

}  // namespace kuvra
