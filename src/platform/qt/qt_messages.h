#pragma once

namespace kuvra {

// From here Qt's own notices of the runtime folder ("QStandardPaths: XDG_RUNTIME_DIR not set",
// "wrong permissions on runtime directory") are not printed: the program has said in its own
// line what it found there (runtime_folder.h). Every other message of Qt's goes on as before.
void silenceQtRuntimeFolderNotices();

}  // namespace kuvra
