#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kuvra {

// The system's requests that the program end: on POSIX systems the signals SIGTERM, SIGINT and
// SIGHUP; on Windows the console's Ctrl+C, Ctrl+Break and close, log-off and shut-down, and the
// session's end told to the windows (WM_ENDSESSION; "log-off", "shut-down"), which is answered
// without any question. Each is handed to the program on the event loop's thread, never inside
// the signal's own context, so the program can end through its one closing path. The process
// may be ended by the system as soon as the handler returns.
class TerminationRequests {
public:
    virtual ~TerminationRequests() = default;
    // `handler` runs on the event loop's thread once per request, with the request's name
    // ("SIGTERM", ...). Requests that came before a handler was set are handed to it then.
    virtual void setHandler(std::function<void(const std::string& request)> handler) = 0;
};

// Starts watching for the requests; made once, after the application object, on its thread.
// While the object lives the requests no longer end the process by themselves.
std::unique_ptr<TerminationRequests> watchTerminationRequests();

}  // namespace kuvra
