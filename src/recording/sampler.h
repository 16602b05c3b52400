#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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

// The five-minute sampler: it records the slots the tick scheduler hands it, each as it was
// decided there. Records that cannot be appended now (a refresh holds the log, or the append
// failed) wait in memory, oldest first, and are appended later.
class Sampler {
public:
    // Called whenever the number of waiting records or the latest append's error changes.
    using Changed = std::function<void()>;

    Sampler(ScreenSaver& screenSaver, FileSystem& files, std::string logPath, Changed changed = {});

    // One record of `slot` (the first second of a five-minute slot, in its due second or late):
    // asks the screen saver now and records under the slot's own key.
    void record(const LocalDateTime& slot);

    // While held (a refresh has read the log and will replace it), records stay in memory.
    void hold();
    // Ends the hold and appends what waits.
    void release();

    // Tries to append every waiting record; true when none is left waiting. While held it
    // appends nothing and returns false: the holder releases the records when it is done.
    bool flushPending();
    // Drops the waiting records, which are never written; returns how many there were.
    std::size_t discard();
    std::size_t pendingCount() const { return pending_.size(); }
    // The reason of the latest failed append, if the latest attempt failed.
    const std::optional<std::string>& lastError() const { return lastError_; }

private:
    struct State {
        std::size_t waiting;
        std::optional<std::string> error;
    };
    State state() const { return {pending_.size(), lastError_}; }
    void tellIfChanged(const State& before) const;
    bool append();

    ScreenSaver& screenSaver_;
    FileSystem& files_;
    std::string logPath_;
    std::deque<std::string> pending_;
    bool held_ = false;
    std::optional<std::string> lastError_;
    Changed changed_;
};

}  // namespace kuvra
