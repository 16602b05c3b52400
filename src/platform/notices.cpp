#include "platform/notices.h"

#include <utility>

namespace kuvra {

bool NoticeBoard::tell(const Notice& notice)
{
    if (!told_.emplace(notice.cause, notice.key).second)
        return false;
    if (!notice.line.empty())
        lines_.tell(notice.line);
    if (notice.text.empty())
        return true;
    if (desktop_ != nullptr)
        desktop_->show(notice.cause, notice.text);
    else
        waiting_.push_back({notice.cause, notice.text});
    return true;
}

void NoticeBoard::forget(NoticeCause cause)
{
    std::erase_if(told_, [cause](const auto& told) { return told.first == cause; });
}

void NoticeBoard::attach(Notices* desktop)
{
    desktop_ = desktop;
    if (desktop_ == nullptr)
        return;
    std::vector<Waiting> waiting = std::exchange(waiting_, {});
    for (const Waiting& notice : waiting)
        desktop_->show(notice.cause, notice.text);
}

NoticeBoard& processNotices()
{
    static NoticeBoard board(standardErrorLines());
    return board;
}

}  // namespace kuvra
