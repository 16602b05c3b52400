// Refresh and loading against a plain copy of the same bytes (one read and one write a file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/refresh_job.h"
#include "app/usage_report.h"
#include "chart/chart_page.h"
#include "chart/log_loading.h"
#include "chart/slot_map.h"
#include "move_bytes.h"
#include "platform/clock.h"
#include "platform/file_primitives.h"
#include "platform/file_system.h"

namespace {

using namespace kuvra;

// Times a whole refresh of a log, its loading, page writing and report, and sets plain file copies
// of matching size beside them. makeLog builds the records, fullLog keeps one 91-day log for the
// refresh-sized benchmarks to share, and a Folder holds the files of one run and removes them
// afterwards. Setup goes before the timed loop or into its paused part. Throughput is set after
// the loop, since refreshBytes needs the page and swap files that a refresh has left. The NoSync
// classes forward to the native ones but drop flushes, so the same refresh can be timed without
// them.
std::string readAll(const std::string& path)
{
    std::string bytes(std::filesystem::file_size(path), '\0');
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("read " + path);
    ::close(fd);
    return bytes;
}

// Replaces the file's contents in one write. With `sync` the fsync comes before the close, so a
// timed call then includes the wait for the disk.
void writeAll(const std::string& path, const std::string& bytes, bool sync)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("write " + path);
    if (sync)
        ::fsync(fd);
    ::close(fd);
}

// `days` days of records ending today, every slot, then `repeats` records of slots seen before.
std::string makeLog(int days, int repeats)
{
    // The real date is used because the refresh and the loading benchmarks also take today from
    // SystemClock, so the log ends on the day they work with.
    const LocalDateTime today = SystemClock().now();
    std::string log;
    // A record is 15 bytes: 8 of date, 4 of time, 1 digit of value and CR LF. For 91 days and 3000
    // repeats that is (26208 + 3000) * 15 = 438120 bytes, reserved at once so that the string does
    // not regrow.
    log.reserve(static_cast<std::size_t>(days) * 288 * 15 + static_cast<std::size_t>(repeats) * 15);
    std::vector<std::string> keys;
    // The fixed seed gives the same values and the same choice of repeats on each call, so runs
    // stay comparable; only the dates move with the day.
    std::mt19937 random(42);
    // Both ends count: 91 days run from -90 to 0, oldest first. Today gets its slots up to 23:55
    // whatever the hour is now.
    for (int d = -(days - 1); d <= 0; ++d) {
        const std::string date = formatDateKey(addDays(today, d));
        for (int slot = 0; slot < 288; ++slot) {
            char time[5];
            // Slots are five minutes long: slot 100 gives 100 / 12 = 8 and 100 % 12 * 5 = 20, so
            // "0820"; the last, 287, gives "2355". The fifth char is for the terminating null.
            std::snprintf(time, sizeof time, "%02d%02d", slot / 12, slot % 12 * 5);
            const std::string key = date + time;
            log += key;
            log += static_cast<char>('0' + random() % 2);
            log += "\r\n";
            // Caps the memory spent on keys. A 91-day log has 26208 and keeps them all; in a
            // longer one the repeats come from the oldest 100000 slots only.
            if (keys.size() < 100000)
                keys.push_back(key);
        }
    }
    // Repeats stand after all the first records and draw their value anew, so one may contradict
    // the earlier record of its slot. They need `days` to be at least 1, as the modulo below
    // divides by the number of keys.
    for (int i = 0; i < repeats; ++i) {
        log += keys[random() % keys.size()];
        log += static_cast<char>('0' + random() % 2);
        log += "\r\n";
    }
    return log;
}

// A temporary folder that lives as long as the object. Pass it by reference, as refreshBytes takes
// it: the destructor of a copy would remove the folder as well.
struct Folder {
    Folder()
    {
        // The folder is made under the working directory, so the disk being measured is the one
        // the benchmark is started on.
        std::string pattern = (std::filesystem::current_path() / "kuvra-bench-XXXXXX").string();
        // mkdtemp replaces the six X in place, which is why it gets the string's own buffer and
        // `path` is set only afterwards.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

// The native file primitives without the forcing to disk of files and folders.
class NoSyncPrimitives final : public FilePrimitives {
public:
    FileCapabilities capabilities() const override
    {
        FileCapabilities can = inner_.capabilities();
        // Reported as missing to match Folder::flush below, which does nothing.
        can.folderFlush = false;
        return can;
    }
    std::unique_ptr<PrimitiveFolder> openFolderOf(const std::string& path,
                                                  std::string& name) override
    {
        return std::make_unique<Folder>(inner_.openFolderOf(path, name));
    }
    std::unique_ptr<PrimitiveFile> openForReading(const std::string& path) override
    {
        return std::make_unique<File>(inner_.openForReading(path));
    }
    void copyAll(PrimitiveFile& from, PrimitiveFile& to) override
    {
        // The native primitives are handed the files they made themselves, not the wrappers. The
        // casts are unchecked: both arguments must be files that this class opened or created.
        inner_.copyAll(*static_cast<File&>(from).inner, *static_cast<File&>(to).inner);
    }
    void pause() override { inner_.pause(); }

private:
    struct File final : PrimitiveFile {
        explicit File(std::unique_ptr<PrimitiveFile> f) : inner(std::move(f)) {}
        FileStatus status() override { return inner->status(); }
        std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size) override
        {
            return inner->readAt(offset, buffer, size);
        }
        std::size_t appendSome(std::string_view bytes) override { return inner->appendSome(bytes); }
        void flush() override {}
        void close() override { inner->close(); }
        std::unique_ptr<PrimitiveFile> inner;
    };
    // Inside this class the name Folder means this wrapper and hides the temporary folder above.
    // What it opens or creates is wrapped in File in turn, so flushes of those files are dropped
    // too.
    struct Folder final : PrimitiveFolder {
        explicit Folder(std::unique_ptr<PrimitiveFolder> f) : inner(std::move(f)) {}
        std::string pathOf(const std::string& name) const override { return inner->pathOf(name); }
        std::string nameOf(const std::string& path) const override { return inner->nameOf(path); }
        FileStatus statAt(const std::string& name) override { return inner->statAt(name); }
        std::vector<std::string> names() override { return inner->names(); }
        std::unique_ptr<PrimitiveFile> createExclusive(const std::string& name) override
        {
            std::unique_ptr<PrimitiveFile> made = inner->createExclusive(name);
            // Null is passed on as null; wrapped in a File it would look like a created file to
            // the caller.
            return made ? std::make_unique<File>(std::move(made)) : nullptr;
        }
        std::unique_ptr<PrimitiveFile> openForReading(const std::string& name) override
        {
            return std::make_unique<File>(inner->openForReading(name));
        }
        std::unique_ptr<PrimitiveFile> openForAppending(const std::string& name) override
        {
            return std::make_unique<File>(inner->openForAppending(name));
        }
        LinkResult link(const std::string& from, const std::string& to) override
        {
            return inner->link(from, to);
        }
        void renameOver(const std::string& from, const std::string& to) override
        {
            inner->renameOver(from, to);
        }
        void flush() override {}
        void remove(const std::string& name) override { inner->remove(name); }
        void makePrivate(const std::string& name) override { inner->makePrivate(name); }
        std::unique_ptr<PrimitiveFolder> inner;
    };
    FilePrimitives& inner_ = nativeFilePrimitives();
};

// The native file system without the forcing to disk: shows what the durability costs.
class NoSyncFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> openForReading(const std::string& path) override
    {
        return inner_.openForReading(path);
    }
    std::unique_ptr<OutputFile> createOrTruncate(const std::string& path) override
    {
        return std::make_unique<Output>(inner_.createOrTruncate(path));
    }
    std::unique_ptr<OutputFile> createNew(const std::string& path) override
    {
        std::unique_ptr<OutputFile> made = inner_.createNew(path);
        // As in createExclusive above, a null result must stay visible to the caller and is not
        // wrapped.
        return made ? std::make_unique<Output>(std::move(made)) : nullptr;
    }
    void appendAll(const std::string& path, std::string_view bytes) override
    {
        inner_.appendAll(path, bytes);
    }
    // Hands out the wrapping primitives rather than the native ones; otherwise work done through
    // them would still flush.
    FilePrimitives& primitives() override { return primitives_; }
    void removeIfExists(const std::string& path) override { inner_.removeIfExists(path); }

private:
    struct Output final : OutputFile {
        explicit Output(std::unique_ptr<OutputFile> f) : file(std::move(f)) {}
        void write(std::string_view bytes) override { file->write(bytes); }
        // Passes false whatever the caller asked for, which is how files written through this
        // class skip the forcing to disk.
        void close(bool) override { file->close(false); }
        std::unique_ptr<OutputFile> file;
    };
    FileSystem& inner_ = nativeFileSystem();
    NoSyncPrimitives primitives_;
};

const std::string& fullLog()
{
    // Built on the first call and then shared. The library may call a benchmark function several
    // times to settle the iteration count, and this spares building the log again each time.
    static const std::string log = makeLog(91, 3000);
    return log;
}

// Bytes a refresh moves: the log read, the page and the swap written, the log rewritten.
std::int64_t refreshBytes(const Folder& folder)
{
    // The swap counts twice, once for itself and once for the rewritten log, which is taken to
    // have the same size. Both files must exist by now, because file_size throws for a missing
    // one.
    return static_cast<std::int64_t>(fullLog().size() +
                                     std::filesystem::file_size(folder.file("Kuvra.html")) +
                                     2 * std::filesystem::file_size(folder.file("Kuvra.swp")));
}

// Times one refresh per iteration on the given file system. `busyYield` chooses whether the job's
// runEvents callback does a little work or returns at once.
void runRefresh(benchmark::State& state, FileSystem& files, bool busyYield)
{
    Folder folder;
    const RefreshPaths paths{folder.file("Kuvra.log"), folder.file("Kuvra.html"),
                             folder.file("Kuvra.swp")};
    SystemClock clock;
    unsigned work = 0;
    // Stands in for a caller with something to do at each yield: 64 additions that DoNotOptimize
    // keeps from being removed.
    const auto busy = [&work] {
        for (unsigned i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(work += i);
    };
    // The two lambdas have different types, so one is turned into a std::function by name to give
    // the conditional a common type.
    RefreshJob refresh(clock, files, paths, nullptr,
                       {.runEvents = busyYield ? std::function<void()>(busy) : [] {}});
    for (auto _ : state) {
        state.PauseTiming();
        // A refresh rewrites the log, so the full one with its repeats is put back before each
        // iteration, outside the measured time. Without this, later iterations would start from
        // the result of the first.
        writeAll(paths.log, fullLog(), false);
        state.ResumeTiming();
        if (refresh.run().status != RefreshResult::Status::Done)
            state.SkipWithError("refresh failed");
    }
    state.SetBytesProcessed(state.iterations() * refreshBytes(folder));
}

void BM_Refresh(benchmark::State& state)
{
    runRefresh(state, nativeFileSystem(), false);
}
void BM_RefreshBusyYield(benchmark::State& state)
{
    runRefresh(state, nativeFileSystem(), true);
}
void BM_RefreshNoSync(benchmark::State& state)
{
    NoSyncFileSystem files;
    runRefresh(state, files, false);
}

// The same bytes as a refresh, each file copied with one read and one write.
void runCopy(benchmark::State& state, bool sync)
{
    Folder folder;
    const RefreshPaths paths{folder.file("Kuvra.log"), folder.file("Kuvra.html"),
                             folder.file("Kuvra.swp")};
    writeAll(paths.log, fullLog(), false);
    SystemClock clock;
    // One untimed refresh creates the page and the swap file that the loop copies.
    RefreshJob(clock, nativeFileSystem(), paths, nullptr, {.runEvents = [] {}}).run();
    // The refresh has just rewritten the log, so the full one is restored for the copy to read.
    writeAll(paths.log, fullLog(), false);
    const std::string copy = folder.file("copy");
    for (auto _ : state) {
        writeAll(copy, readAll(paths.log), false);
        writeAll(copy, readAll(paths.chart), false);
        // The swap is copied twice, for the swap file and for the rewritten log, matching the sum
        // in refreshBytes. Only these two copies are forced to disk.
        writeAll(copy, readAll(paths.swap), sync);
        writeAll(copy, readAll(paths.swap), sync);
    }
    state.SetBytesProcessed(state.iterations() * refreshBytes(folder));
}

// What kuvra-move-bytes does, in process: the same bytes, the same fsyncs and rename as a refresh.
void runMoveBytes(benchmark::State& state, bool sync)
{
    Folder folder;
    const RefreshPaths paths{folder.file("Kuvra.log"), folder.file("Kuvra.html"),
                             folder.file("Kuvra.swp")};
    writeAll(paths.log, fullLog(), false);
    SystemClock clock;
    RefreshJob(clock, nativeFileSystem(), paths, nullptr, {.runEvents = [] {}}).run();
    // The sizes are read before the loop: moveSameBytes writes that many bytes taken from the log,
    // not the files' real contents.
    const std::size_t pageSize = std::filesystem::file_size(paths.chart);
    const std::size_t swapSize = std::filesystem::file_size(paths.swap);
    for (auto _ : state) {
        state.PauseTiming();
        // moveSameBytes only reads the log, so this matters for the first iteration, after the
        // refresh above. Later ones repeat the same untimed step as runRefresh.
        writeAll(paths.log, fullLog(), false);
        state.ResumeTiming();
        kuvra::bench::moveSameBytes(folder.path, pageSize, swapSize, sync);
    }
    state.SetBytesProcessed(state.iterations() * refreshBytes(folder));
}

void BM_MoveBytes(benchmark::State& state)
{
    runMoveBytes(state, true);
}
void BM_MoveBytesNoSync(benchmark::State& state)
{
    runMoveBytes(state, false);
}

void BM_CopyBaseline(benchmark::State& state)
{
    runCopy(state, false);
}
void BM_CopyBaselineSynced(benchmark::State& state)
{
    runCopy(state, true);
}

void BM_LoadTenYears(benchmark::State& state)
{
    Folder folder;
    const std::string path = folder.file("Kuvra.log");
    // 3650 days of 288 slots make 1051200 records, or 15768000 bytes, with no repeats.
    const std::string log = makeLog(3650, 0);
    writeAll(path, log, false);
    const LocalDateTime today = SystemClock().now();
    for (auto _ : state) {
        // A new map for each iteration, so that none loads into slots already filled; building and
        // destroying it is part of the time.
        SlotMap map(today);
        loadSlotMap(nativeFileSystem(), path, map);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
    state.counters["records"] = static_cast<double>(log.size() / 15);
}

void BM_LoadFullLog(benchmark::State& state)
{
    Folder folder;
    const std::string path = folder.file("Kuvra.log");
    writeAll(path, fullLog(), false);
    const LocalDateTime today = SystemClock().now();
    for (auto _ : state) {
        SlotMap map(today);
        loadSlotMap(nativeFileSystem(), path, map);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fullLog().size()));
}

// kuvra-report's work on the full log: the same loading as the refresh, the totals of the 91
// days and the table. Beside BM_Refresh: the report may cost at most what the refresh costs.
void BM_Report(benchmark::State& state)
{
    Folder folder;
    const std::string path = folder.file("Kuvra.log");
    writeAll(path, fullLog(), false);
    const LocalDateTime today = SystemClock().now();
    std::size_t printed = 0;
    for (auto _ : state) {
        const std::string report = formatUsageReport(
            loadUsageTotals(nativeFileSystem(), path, today), ReportFormat::Table, kChartDays);
        // Summed over the iterations and divided by their number below, so the counter shows the
        // characters of one report. The max there keeps the divisor from being zero.
        printed += report.size();
        benchmark::DoNotOptimize(report.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fullLog().size()));
    state.counters["printed"] = static_cast<double>(printed) /
                                static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

// Counts the bytes and keeps none: the page phase without the file system.
class DiscardingOutputFile final : public OutputFile {
public:
    void write(std::string_view bytes) override { written += bytes.size(); }
    void close(bool) override {}
    std::size_t written = 0;
};

void BM_PagePhaseAlone(benchmark::State& state)
{
    const LocalDateTime today = SystemClock().now();
    SlotMap map(today);
    // Fills the map once, before timing. Records start at multiples of 15, and the first 13
    // characters are key and value without CR LF.
    for (std::size_t pos = 0; pos < fullLog().size(); pos += 15)
        storeLine(map, std::string_view(fullLog()).substr(pos, 13));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        DiscardingOutputFile page;
        DiscardingOutputFile swap;
        writeChartPage(map, today, page, swap, [] { return true; });
        // Already a total over the iterations, so it is reported as it is, not multiplied by the
        // iteration count as in the other benchmarks.
        bytes += static_cast<std::int64_t>(page.written + swap.written);
    }
    state.SetBytesProcessed(bytes);
}

// The plain copy to set beside BM_LoadTenYears, with a log of the same size. The copy goes to a
// second file, so the log needs writing only once.
void BM_CopyTenYears(benchmark::State& state)
{
    Folder folder;
    const std::string path = folder.file("Kuvra.log");
    const std::string log = makeLog(3650, 0);
    writeAll(path, log, false);
    for (auto _ : state)
        writeAll(folder.file("copy"), readAll(path), false);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}

}  // namespace

// Wall time is used throughout because waiting for the disk takes hardly any processor time, and a
// figure based on that would hide the cost of fsync.
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshBusyYield)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshNoSync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MoveBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MoveBytesNoSync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyBaselineSynced)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadFullLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PagePhaseAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTenYears)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyTenYears)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
