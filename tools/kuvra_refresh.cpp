// kuvra-refresh [DIR]: one refresh of the application folder DIR (default: the current folder),
// with the program's own engine: writes Kuvra.html and Kuvra.swp and replaces Kuvra.log.
// `kuvra-refresh --help` explains it.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "app/app_folder_choice.h"
#include "app/recorder.h"
#include "app/tool_options.h"
#include "platform/clock.h"
#include "platform/file_lock_probe.h"
#include "platform/file_system.h"
#include "platform/folder_access.h"
#include "platform/process_environment.h"
#include "platform/screen_saver.h"
#include "platform/user_lines.h"

#ifndef KUVRA_VERSION
#error "KUVRA_VERSION must be defined by the build"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: kuvra-refresh [OPTION]... [DIR]\n"
    "Refreshes the Kuvra application folder DIR (the current folder by default) as the\n"
    "program's refresh button does: writes the chart page Kuvra.html and Kuvra.swp, and\n"
    "replaces Kuvra.log with the records of the chart's 91 days in order. Lines of the log that\n"
    "are not records leave it; the log as it was is then kept as Kuvra.log.bak (the copies kept\n"
    "before move to Kuvra.log.1.bak ... Kuvra.log.4.bak), and one line on standard error says\n"
    "so. It refuses a folder whose Kuvra is running.\n"
    "\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the version and end\n"
    "  --          end of the options: what follows is DIR\n"
    "\n"
    "Exit status: 0 when the refresh is done, 1 when it is not, 2 for a command line it cannot\n"
    "take.\n";

// The tool never ticks, so its recorder never asks whether a screen saver runs.
class NoScreenSaver final : public kuvra::ScreenSaver {
public:
    std::int32_t running() override { return 0; }
};

}  // namespace

int main(int argc, char** argv)
{
    kuvra::ToolArguments arguments;
    std::string error;
    if (kuvra::readToolArguments(kuvra::commandLineArguments(argc, argv), {}, arguments, error) &&
        arguments.operands.size() > 1)
        error = "one folder at most";
    if (!error.empty()) {
        kuvra::standardErrorLines().tell(error + " (kuvra-refresh --help lists the options)");
        return 2;
    }
    if (arguments.help || arguments.version) {
        kuvra::writeStandardOutput(arguments.help
                                       ? std::string(kHelp)
                                       : std::string("kuvra-refresh ") + KUVRA_VERSION + "\n");
        return 0;
    }
    const std::string folder = arguments.operands.empty() ? "." : arguments.operands[0];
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
