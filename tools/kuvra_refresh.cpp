// kuvra-refresh [DIR]: one refresh of the application folder DIR (default: the current folder),
// with the program's own engine: writes Kuvra.html and Kuvra.swp and replaces Kuvra.log.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "app/app_folder_choice.h"
#include "app/recorder.h"
#include "platform/clock.h"
#include "platform/file_lock_probe.h"
#include "platform/file_system.h"
#include "platform/folder_access.h"
#include "platform/process_environment.h"
#include "platform/screen_saver.h"
#include "platform/user_lines.h"

namespace {

// The tool never ticks, so its recorder never asks whether a screen saver runs.
class NoScreenSaver final : public kuvra::ScreenSaver {
public:
    std::int32_t running() override { return 0; }
};

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = kuvra::commandLineArguments(argc, argv);
    if (arguments.size() > 1) {
        std::cerr << "usage: kuvra-refresh [DIR]\n";
        return 2;
    }
    const std::string folder = arguments.empty() ? "." : arguments[0];
    kuvra::UserLines& lines = kuvra::standardErrorLines();
    // The program's own rule: its files are never kept in a folder that another user owns or
    // may write into (who could put a link at one of their names, or read them).
    if (const std::string shared = kuvra::sharedFolderReason(kuvra::folderAccess(folder));
        !shared.empty()) {
        lines.tell("not keeping its files in " + folder + ": " + shared);
        return 1;
    }
    // The running program appends to the log between refreshes of its own; replacing the log
    // under it would lose those records.
    if (kuvra::fileLockHeldElsewhere(kuvra::inAppFolder(folder, kuvra::kLockFileName))) {
        lines.tell("Kuvra is running on " + folder + "; its refresh button does the same");
        return 1;
    }
    kuvra::SystemClock clock;
    NoScreenSaver screenSaver;
    kuvra::Recorder recorder(clock, screenSaver, kuvra::nativeFileSystem(), {});
    recorder.openFolder(folder);
    const kuvra::RefreshResult result = recorder.refresh();
    if (const std::string notice = kuvra::setAsideNotice(result); !notice.empty())
        lines.tell(notice);
    if (result.status != kuvra::RefreshResult::Status::Done) {
        lines.tell(result.error.empty() ? "refresh did not finish" : result.error);
        return 1;
    }
    return 0;
}
