// kuvra-report [--format table|csv|json] [--days N] [DIR]: how long the PC was in use on each of
// the chart's 91 days, from the log of the application folder DIR (default: the current
// folder). It reads the log by the refresh's rules and writes nothing and locks nothing, so it
// may run beside the program.
#include <iostream>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "app/usage_report.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process_environment.h"
#include "platform/user_lines.h"

namespace {

constexpr const char* kUsage = "usage: kuvra-report [--format table|csv|json] [--days N] [DIR]\n";

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = kuvra::commandLineArguments(argc, argv);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        kuvra::writeStandardOutput(kUsage);
        return 0;
    }
    std::string error;
    const kuvra::ReportRequest request = kuvra::parseReportArguments(arguments, error);
    if (!error.empty()) {
        kuvra::standardErrorLines().tell(error);
        std::cerr << kUsage;
        return 2;
    }
    const std::string logPath = kuvra::inAppFolder(request.folder, kuvra::kLogFileName);
    kuvra::UsageTotals totals;
    try {
        totals =
            kuvra::loadUsageTotals(kuvra::nativeFileSystem(), logPath, kuvra::SystemClock().now());
    } catch (const kuvra::FileError& failure) {
        if (failure.kind() == kuvra::FileError::Kind::NotFound)
            kuvra::standardErrorLines().tell("no activity log " + logPath +
                                             " (Kuvra writes it in the folder it runs in)");
        else
            kuvra::standardErrorLines().tell(failure.what());
        return 1;
    }
    if (!kuvra::writeStandardOutput(
            kuvra::formatUsageReport(totals, request.format, request.days))) {
        kuvra::standardErrorLines().tell("cannot write the report to the standard output");
        return 1;
    }
    return 0;
}
