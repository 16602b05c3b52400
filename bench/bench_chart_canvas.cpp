// The pane helper's chart page: the swap file of a full chart read by the chart's loading, the
// day totals, and the canvas page laid out (what the chart scheme does for each page request).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "chart/chart_page.h"
#include "chart/log_loading.h"
#include "chart/slot_map.h"
#include "panes/host/chart_canvas.h"
#include "support/faulty_file_system.h"

namespace kuvra {
namespace {

const LocalDateTime kToday{2024, 2, 3, 14, 37, 12};

// The swap file of 91 days with every slot recorded, in use and with the screen saver by turns.
std::string fullSwap()
{
    SlotMap map(kToday);
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset) {
        const std::string day = formatDateKey(addDays(kToday, offset));
        for (int slot = 0; slot < kSlotsPerDay; ++slot) {
            char key[16];
            std::snprintf(key, sizeof key, "%s%02d%02d", day.c_str(), slot / 12, slot % 12 * 5);
            map.store(key, slot / 7 % 2 ? "1" : "0");
        }
    }
    test::StringOutputFile page;
    test::StringOutputFile swap;
    writeChartPage(map, kToday, page, swap, [] { return true; });
    return swap.text;
}

void BM_CanvasPageFromSwap(benchmark::State& state)
{
    const std::string swap = fullSwap();
    const std::string script(4500, ' ');
    std::size_t bytes = 0;
    for (auto _ : state) {
        SlotMap slots(kToday);
        test::StringInputFile input(swap, 64 * 1024);
        loadSlotMap(input, slots);
        const std::string page = chartCanvasPage(slots, kToday, script);
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
    state.counters["swap_bytes"] = static_cast<double>(swap.size());
}
BENCHMARK(BM_CanvasPageFromSwap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kuvra

BENCHMARK_MAIN();
