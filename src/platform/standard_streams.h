#pragma once

#include <cstdio>

namespace kuvra {

// Sends what this process, and every process it starts from now on, writes on its standard
// output and standard error to nowhere. Returns a stream on which this process's own lines
// still reach the standard error it was given; that is stderr itself where nothing could be
// set aside.
std::FILE* setStandardStreamsAside();

}  // namespace kuvra
