#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/user_lines.h"

namespace kuvra {

// What a notice for the user is about. The desktop tells each cause where its user looks (a
// desktop notification, the tray's balloon, a box); standard error has the same line.
enum class NoticeCause {
    FolderInstead,          // the folder beside the program is passed over, or not ready
    PicturesMissing,        // the chart's pictures are missing from the application folder
    LinesSetAside,          // a refresh set lines that are no records aside into a backup
    AppendsFailing,         // the log refuses records; they wait in memory
    AppendsRecovered,       // the log takes records again
    PaneHelperCannotStart,  // the pane helper cannot be started: the panes stay empty
    RecordsLost,            // at the end, records that could not be written
};

// One notice: its cause, what tells one occurrence of it from another (the folder, the count,
// the backup's name), the line for standard error (English, without the prefix) and the text
// for the desktop (Japanese).
struct Notice {
    NoticeCause cause;
    std::string key;
    std::string line;
    std::string text;
};

// Where a desktop user sees a notice: a notification, a balloon, a box.
class Notices {
public:
    virtual ~Notices() = default;
    // `text` in UTF-8; the title is the program's.
    virtual void show(NoticeCause cause, const std::string& text) = 0;
};

// The one sink with its desktop side: each notice's line goes to the lines, and its text to the
// desktop, once per cause and key, however often the cause is told (once per slot, say). A
// cause that is over (the log takes records again) is forgotten, so that its return is told
// again. Until a desktop is attached its texts wait, in order.
class NoticeBoard {
public:
    explicit NoticeBoard(UserLines& lines) : lines_(lines) {}

    // False when the same cause and key was told already and not forgotten since.
    bool tell(const Notice& notice);
    void forget(NoticeCause cause);
    // The desktop from now on (none: the texts wait again); what waited is shown at once.
    void attach(Notices* desktop);
    UserLines& lines() { return lines_; }

private:
    struct Waiting {
        NoticeCause cause;
        std::string text;
    };
    UserLines& lines_;
    Notices* desktop_ = nullptr;
    std::set<std::pair<NoticeCause, std::string>> told_;
    std::vector<Waiting> waiting_;
};

// The process's own board, over standard error's lines.
NoticeBoard& processNotices();

}  // namespace kuvra
