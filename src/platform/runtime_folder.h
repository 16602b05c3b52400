#pragma once

#include <string>

namespace kuvra {

// The folder for this user's sockets: a folder only this user can create things in.
struct RuntimeFolder {
    std::string path;     // empty when there is none
    std::string refusal;  // why there is none, in one line; empty when there is one
};

// XDG_RUNTIME_DIR when it names a folder of this user's that no one else may write into;
// otherwise the folder kuvra-UID in the temporary folder (TMPDIR, else /tmp), made so that only
// this user may enter it. Such a folder already there is taken only when it is a real folder
// (not a link) of this user's that group and others can neither enter nor write into: another
// user who made it first gets no say over the sockets in it; the answer is then a refusal that
// names the folder and what is wrong with it. Where the system has no runtime folder of this
// kind (Windows) the path is empty and so is the refusal.
RuntimeFolder privateRuntimeFolder();

// Start-up: with XDG_RUNTIME_DIR unset, sets it to the private folder, so that Qt (which would
// say on standard error that it is unset and pick one of its own) and the pane helper use that
// folder too. Returns the line to print when no private folder can be had; empty otherwise.
std::string settleRuntimeFolder();

// Raises this process's soft limit of open files to its hard limit (at most 65536), so that the
// program's own work (the X connection, a refresh's files) does not run short of descriptors
// where a limit of 1024 would be nearly used; nothing where the system has no such limit.
void raiseOpenFileLimit();

}  // namespace kuvra
