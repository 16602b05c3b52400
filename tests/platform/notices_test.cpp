#include "platform/notices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace kuvra {
namespace {

// The desktop's side as a test sees it: each notice shown, in order.
class ShownNotices final : public Notices {
public:
    void show(NoticeCause cause, const std::string& text) override
    {
        shown.emplace_back(cause, text);
    }
    std::vector<std::pair<NoticeCause, std::string>> shown;
};

// Each cause and key is told once, line and notice alike, however often it is told; another key
// of the same cause is another occurrence, and a cause that is forgotten is told again.
TEST(NoticeBoard, TellsEachCauseAndKeyOnceUntilItIsForgotten)
{
    test::ToldLines lines;
    ShownNotices desktop;
    NoticeBoard board(lines);
    board.attach(&desktop);
    const Notice failing{NoticeCause::AppendsFailing, {}, "the log takes no records", "書けません"};
    const Notice folder{NoticeCause::FolderInstead, "/a", "not keeping its files in /a",
                        "/a ではなく"};
    EXPECT_TRUE(board.tell(failing));
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_FALSE(board.tell(failing));
    EXPECT_TRUE(board.tell(folder));
    EXPECT_FALSE(board.tell(folder));
    // The same cause for another folder.
    EXPECT_TRUE(board.tell({NoticeCause::FolderInstead, "/b", "b", "b"}));
    board.forget(NoticeCause::AppendsFailing);
    EXPECT_TRUE(board.tell(failing));
    // Forgetting one cause leaves the others told.
    EXPECT_FALSE(board.tell(folder));

    EXPECT_EQ(lines.lines,
              (std::vector<std::string>{"the log takes no records", "not keeping its files in /a",
                                        "b", "the log takes no records"}));
    ASSERT_EQ(desktop.shown.size(), 4u);
    EXPECT_EQ(desktop.shown[0],
              std::make_pair(NoticeCause::AppendsFailing, std::string("書けません")));
    EXPECT_EQ(desktop.shown[1].first, NoticeCause::FolderInstead);
    EXPECT_EQ(desktop.shown[3].first, NoticeCause::AppendsFailing);
}

// What is told before the desktop is there (the folder's choice comes before the tray icon) is
// shown once it is, in order; the line goes out at once. Detached, the texts wait again.
TEST(NoticeBoard, NoticesToldBeforeTheDesktopWaitForIt)
{
    test::ToldLines lines;
    ShownNotices desktop;
    NoticeBoard board(lines);
    board.tell({NoticeCause::FolderInstead, "/a", "folder", "フォルダー"});
    board.tell({NoticeCause::PicturesMissing, "/a", "pictures", "絵"});
    board.tell({NoticeCause::PicturesMissing, "/a", "pictures", "絵"});
    EXPECT_EQ(lines.lines, (std::vector<std::string>{"folder", "pictures"}));
    EXPECT_TRUE(desktop.shown.empty());
    board.attach(&desktop);
    ASSERT_EQ(desktop.shown.size(), 2u);
    EXPECT_EQ(desktop.shown[0].second, "フォルダー");
    EXPECT_EQ(desktop.shown[1].second, "絵");
    board.attach(&desktop);  // attached again: nothing is shown twice
    EXPECT_EQ(desktop.shown.size(), 2u);

    board.attach(nullptr);
    board.tell({NoticeCause::RecordsLost, {}, "lost", "失われました"});
    EXPECT_EQ(desktop.shown.size(), 2u);
    board.attach(&desktop);
    ASSERT_EQ(desktop.shown.size(), 3u);
    EXPECT_EQ(desktop.shown[2].first, NoticeCause::RecordsLost);
}

}  // namespace
}  // namespace kuvra
