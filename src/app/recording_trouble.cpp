#include "app/recording_trouble.h"

namespace kuvra {
namespace {

std::string countOf(std::size_t records)
{
    return std::to_string(records) + (records == 1 ? " record" : " records");
}

}  // namespace

RecordingWatch::Change RecordingWatch::look(std::size_t waiting,
                                            const std::optional<std::string>& lastAppendError)
{
    if (!lastAppendError) {
        if (!trouble_)
            return Change::None;
        trouble_.reset();
        return Change::Recovered;
    }
    const RecordingTrouble now{waiting, *lastAppendError};
    if (!trouble_) {
        trouble_ = now;
        return Change::Began;
    }
    if (*trouble_ == now)
        return Change::None;
    trouble_ = now;
    return Change::Changed;
}

std::string troubleBeganLine(const RecordingTrouble& trouble)
{
    return "the log takes no records (" + trouble.reason + "); " + countOf(trouble.waiting) +
           (trouble.waiting == 1 ? " waits" : " wait") + " in memory until it does";
}

std::string troubleRecoveredLine()
{
    return "the log takes records again; those that waited are in it";
}

std::string recordsLostLine(const RecordingTrouble& trouble)
{
    return countOf(trouble.waiting) + " could not be written to the log and " +
           (trouble.waiting == 1 ? "is" : "are") + " lost (" + trouble.reason + ")";
}

std::string troubleToolTipLine(const RecordingTrouble& trouble)
{
    return "記録を書き込めません: " + std::to_string(trouble.waiting) + " 件が待っています (" +
           trouble.reason + ")";
}

}  // namespace kuvra
