#pragma once
// The hostile-log cases' program: the recorder on a folder of its own, on a clock the test sets.

#include "app/recorder.h"
#include "platform/file_system.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace kuvra::faults {

inline const LocalDateTime kToday{2024, 2, 3, 14, 37, 12};

// The program's recorder on a folder of its own, on a clock that the test sets.
struct App {
    App() { recorder.openFolder(dir.path()); }
    RefreshResult refresh(const LocalDateTime& today = kToday)
    {
        clock.set(today);
        return recorder.refresh();
    }
    // The timer fires at `at`.
    void tickAt(const LocalDateTime& at)
    {
        clock.set(at);
        recorder.timerFired();
    }

    test::TempDir dir;
    test::FakeClock clock{kToday};
    test::FakeScreenSaver screenSaver;
    Recorder recorder{clock, screenSaver, nativeFileSystem(), Recorder::Hooks{}};
    const RefreshPaths& paths = recorder.paths();
};

}  // namespace kuvra::faults
