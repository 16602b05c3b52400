#pragma once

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

// What `kuvra-report [--format table|csv|json] [--days N] [DIR]` asks for.
struct ReportRequest {
    std::string folder = ".";
    ReportFormat format = ReportFormat::Table;
    int days = 91;  // the last `days` of the chart's days, 1..91
};

// The request that `arguments` (after the program's name) spell; `error` says what is wrong
// with them when they spell none, and the request is then the default one.
ReportRequest parseReportArguments(const std::vector<std::string>& arguments, std::string& error);

// The totals of the chart's 91 days ending with `today`, from the log at `logPath` loaded by the
// refresh's own rules into a map made for `today`. Reads the log and nothing else, and takes no
// lock. Throws FileError when the log cannot be read (Kind::NotFound when it does not exist).
UsageTotals loadUsageTotals(FileSystem& files, const std::string& logPath,
                            const LocalDateTime& today);

// The report of the last `days` days of `totals`: a line for each day, oldest first, and for
// each week (Monday to Sunday) the sums of its days among them. Lines end with LF alone.
std::string formatUsageReport(const UsageTotals& totals, ReportFormat format, int days);

}  // namespace kuvra
