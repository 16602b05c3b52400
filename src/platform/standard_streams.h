#pragma once

#include <cstdio>

namespace kuvra {

// Sends what this process, and every process it starts from now on, writes on its standard
// output and standard error to nowhere. Returns a stream on which this process's own lines
// still reach the standard error it was given; that is stderr itself where nothing could be
// set aside.
std::FILE* setStandardStreamsAside();

// True when what this process writes on its standard output and error reaches someone. A
// Windows program of the window subsystem has no console: started from one (a command prompt),
// it is attached to that console here; started from the desktop, false, and the caller shows
// the text where a user sees it (a box). Elsewhere the streams are where they were handed in.
bool reachStandardStreams();

}  // namespace kuvra
