#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chart/day_totals.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace kuvra {

enum class ReportFormat {
    Table,
    Csv,
    Json
};

// What a line of the report sums.
enum class ReportPeriod {
    Day,    // a line for each day, and after each week (Monday to Sunday) the sums of its days
    Week,   // a line for each ISO 8601 week (Monday to Sunday, numbered as yyyy-Www)
    Month,  // a line for each calendar month
};

// What `kuvra-report [OPTION]... [DIR]` asks for.
struct ReportRequest {
    std::string folder;  // empty: none given, the program's own application folder
    ReportFormat format = ReportFormat::Table;
    ReportPeriod by = ReportPeriod::Day;
    int days = 0;                       // --days: how many days, 1..91; 0 when not given
    std::optional<LocalDateTime> from;  // --from, --to: the first and the last day reported
    std::optional<LocalDateTime> to;
    bool help = false;
    bool version = false;
};

// The request that `arguments` (after the program's name) spell; `error` says in one line (no
// line end) what is wrong with them when they spell none, and the request is then the default
// one.
ReportRequest parseReportArguments(const std::vector<std::string>& arguments, std::string& error);

// The help text of kuvra-report, every option explained; ends with a line end.
std::string reportHelpText();

// "yyyy-mm-dd" or "yyyy/mm/dd" of a real date.
std::optional<LocalDateTime> parseReportDate(const std::string& text);

// The totals of the chart's 91 days ending with `today`, from the log at `logPath` loaded by the
// refresh's own rules into a map made for `today`. Reads the log and nothing else, and takes no
// lock. Throws FileError when the log cannot be read (Kind::NotFound when it does not exist).
UsageTotals loadUsageTotals(FileSystem& files, const std::string& logPath,
                            const LocalDateTime& today);

// Which of the days of `totals` a report shows: `count` of them from the index `first`.
struct ReportDays {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The days `request` picks among those of `totals`: from --from (else --days before --to, else
// the first day) to --to (else the last day, today). Empty with `error` (one line) when it asks
// for days the log's 91 days do not hold, or for no day at all.
std::optional<ReportDays> reportDays(const ReportRequest& request, const UsageTotals& totals,
                                     std::string& error);

// The report of `days` of `totals`, a line for each `by`, oldest first. A day's first use is the
// start of its first slot in use, its last use the end of its last one ("24:00" at most). Lines
// end with LF alone.
std::string formatUsageReport(const UsageTotals& totals, ReportFormat format,
                              const ReportDays& days, ReportPeriod by = ReportPeriod::Day);

// The same for the last `days` days.
std::string formatUsageReport(const UsageTotals& totals, ReportFormat format, int days);

}  // namespace kuvra
