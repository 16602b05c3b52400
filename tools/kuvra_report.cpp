// kuvra-report [OPTION]... [DIR]: how long the PC was in use on the chart's days, from the log of
// the application folder DIR (default: the folder the program itself uses). It reads the log by
// the refresh's rules and writes nothing and locks nothing, so it may run beside the program.
// `kuvra-report --help` explains the options.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "app/app_folder_choice.h"
#include "app/usage_report.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process_environment.h"
#include "platform/user_lines.h"

#ifndef KUVRA_VERSION
#error "KUVRA_VERSION must be defined by the build"
#endif
#ifndef KUVRA_TOOL_TO_PROGRAM
#define KUVRA_TOOL_TO_PROGRAM ""
#endif

namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The folder the program itself would use, and the line that says which it is and why.
struct DefaultFolder {
    std::string folder;
    std::string why;
};

DefaultFolder programsOwnFolder()
{
    const fs::path toolFolder = kuvra::pathFromUtf8(kuvra::executablePath()).parent_path();
    const fs::path programFolder =
        kuvra::programFolderOfTool(toolFolder, kuvra::pathFromUtf8(KUVRA_TOOL_TO_PROGRAM));
    const kuvra::DataFolderEnvironment environment = kuvra::processDataFolderEnvironment();
    if (programFolder.empty()) {
        const fs::path folder = kuvra::chooseAppFolder(toolFolder, false, environment);
        return {utf8(folder), "the per-user data folder (no Kuvra program was found beside " +
                                  utf8(toolFolder) + ")"};
    }
    const kuvra::AppFolderPick pick = kuvra::pickAppFolder(programFolder, environment);
    if (pick.installed)
        return {utf8(pick.folder), "the per-user data folder of the installed Kuvra"};
    if (pick.passedOver.empty())
        return {utf8(pick.folder), "the portable folder of the Kuvra beside it"};
    if (pick.folder == programFolder)
        return {utf8(pick.folder), "the folder of the Kuvra beside it, although " +
                                       pick.passedOver + ": no per-user data folder is known"};
    return {utf8(pick.folder), "the per-user data folder: Kuvra does not keep its files in " +
                                   utf8(programFolder) + " as " + pick.passedOver};
}

int refused(const std::string& why)
{
    kuvra::standardErrorLines().tell(why + " (kuvra-report --help lists the options)");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    const kuvra::ReportRequest request =
        kuvra::parseReportArguments(kuvra::commandLineArguments(argc, argv), error);
    if (!error.empty())
        return refused(error);
    if (request.help || request.version) {
        kuvra::writeStandardOutput(request.help
                                       ? kuvra::reportHelpText()
                                       : std::string("kuvra-report ") + KUVRA_VERSION + "\n");
        return 0;
    }
    std::string folder = request.folder;
    if (folder.empty()) {
        const DefaultFolder chosen = programsOwnFolder();
        folder = chosen.folder;
        kuvra::standardErrorLines().tell("reading " + folder + ", " + chosen.why);
    }
    const std::string logPath = kuvra::inAppFolder(folder, kuvra::kLogFileName);
    kuvra::UsageTotals totals;
    try {
        totals =
            kuvra::loadUsageTotals(kuvra::nativeFileSystem(), logPath, kuvra::SystemClock().now());
    } catch (const kuvra::FileError& failure) {
        if (failure.kind() != kuvra::FileError::Kind::NotFound)
            kuvra::standardErrorLines().tell(failure.what());
        else if (request.folder.empty())
            kuvra::standardErrorLines().tell("no activity log " + logPath +
                                             ": Kuvra has recorded nothing there yet");
        else
            kuvra::standardErrorLines().tell(
                "no activity log " + logPath +
                " (Kuvra keeps it in the folder it uses, which kuvra-report reads when given no "
                "DIR)");
        return 1;
    }
    const std::optional<kuvra::ReportDays> days = kuvra::reportDays(request, totals, error);
    if (!days) {
        kuvra::standardErrorLines().tell(error);
        return 2;
    }
    if (!kuvra::writeStandardOutput(
            kuvra::formatUsageReport(totals, request.format, *days, request.by))) {
        kuvra::standardErrorLines().tell("cannot write the report to the standard output");
        return 1;
    }
    return 0;
}
