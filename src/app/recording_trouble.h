#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kuvra {

// Records that the log does not take: how many wait in memory, and why the latest append
// failed.
struct RecordingTrouble {
    std::size_t waiting = 0;
    std::string reason;

    bool operator==(const RecordingTrouble&) const = default;
};

// Follows the recorder from one look to the next (after each tick and each refresh) and tells
// when the log stopped taking records and when it took them again, once each, while the
// trouble can still be mended. Records held only because a refresh has the log are no trouble.
class RecordingWatch {
public:
    enum class Change {
        None,       // as before
        Began,      // the log refuses records: tell it once
        Changed,    // still refused, but more records wait or the reason is another
        Recovered,  // the log took the waiting records: tell it once
    };

    // `waiting`: the records not yet in the log; `lastAppendError`: why the latest append
    // failed, while that is the latest attempt.
    Change look(std::size_t waiting, const std::optional<std::string>& lastAppendError);
    // Set while the log refuses records.
    const std::optional<RecordingTrouble>& trouble() const { return trouble_; }

private:
    std::optional<RecordingTrouble> trouble_;
};

// The lines for the user, each one line without the prefix and the line end.
std::string troubleBeganLine(const RecordingTrouble& trouble);
std::string troubleRecoveredLine();
// At the end of the program: the records that were never written.
std::string recordsLostLine(const RecordingTrouble& trouble);
// The line the icon's tooltip adds below the title while the trouble lasts (UTF-8).
std::string troubleToolTipLine(const RecordingTrouble& trouble);

// The icon's tip's line of today's time in use, as the chart written at `hour`:`minute` counts
// it (UTF-8).
std::string todayUsageToolTipLine(int usedSlots, int hour, int minute);

// The same for the desktop's notices, in Japanese (UTF-8).
std::string troubleBeganText(const RecordingTrouble& trouble);
std::string troubleRecoveredText();
std::string recordsLostText(const RecordingTrouble& trouble);

// A reason the program made ("cannot open for appending: PATH: ..."), its own words in
// Japanese; the path and the system's message that follow are kept as they are.
std::string japaneseReason(const std::string& reason);

}  // namespace kuvra
