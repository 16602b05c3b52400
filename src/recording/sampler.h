#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/screen_saver.h"

namespace kuvra {

// True when a tick whose clock reads `timeText` ("yyyymmddhhmmss") is the first second of a
// five-minute slot: seconds "00" and minutes divisible by 5.
bool isDueTick(const std::string& timeText);

// One activity-log line: the 12-digit slot key of `timeText`, the flag's low 16 bits as signed
// decimal, CR LF.
std::string makeRecord(const std::string& timeText, std::int32_t screenSaverFlag);

// The five-minute sampler of the one-second tick. Records that cannot be appended now (a refresh
// holds the log, or the append failed) wait in memory, oldest first, and are appended later.
class Sampler {
public:
    Sampler(const Clock& clock, ScreenSaver& screenSaver, FileSystem& files, std::string logPath);

    // One tick of the one-second timer: at a due tick, query the screen saver and record.
    void tick();
    // A slot whose due second passed while the program was held up: asks the screen saver now
    // and records under that slot's own key.
    void recordLate(const LocalDateTime& slot);

    // While held (a refresh has read the log and will replace it), records stay in memory.
    void hold();
    // Ends the hold and appends what waits.
    void release();

    // Tries to append every waiting record; true when none is left waiting. While held it
    // appends nothing and returns false: the holder releases the records when it is done.
    bool flushPending();
    std::size_t pendingCount() const { return pending_.size(); }
    // The reason of the latest failed append, if the latest attempt failed.
    const std::optional<std::string>& lastError() const { return lastError_; }

private:
    const Clock& clock_;
    ScreenSaver& screenSaver_;
    FileSystem& files_;
    std::string logPath_;
    std::deque<std::string> pending_;
    bool held_ = false;
    std::optional<std::string> lastError_;
};

}  // namespace kuvra
