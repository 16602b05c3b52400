#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "panes/browser_pane.h"

namespace kuvra {

// The lines that the window and the pane host (kuvra-pane) exchange, one command a line, UTF-8,
// over a local socket of their own (never the host's standard streams, which the engine and
// every library in the host may write to). The window listens; the host connects to the
// address it finds in kPaneChannelVariable and ends when the connection closes.
//   to the host:    "navigate ROLE ADDRESS", "size ROLE WIDTH HEIGHT" (pixels), "quit"
//   from the host:  "ROLE WINDOW-ID", once a pane's window exists and may be embedded;
//                   "drawn ROLE", each time the pane's page has loaded and been painted
// ROLE is "chart" or "strip". The address runs to the end of the line and may hold blanks.
inline constexpr char kPaneChannelVariable[] = "KUVRA_PANE_CHANNEL";
// The longest line either side takes, line end included; a longer one is dropped whole.
inline constexpr qsizetype kMaxPaneLineBytes = 16 * 1024;
struct PaneCommand {
    enum class Kind {
        Navigate,
        Size,
        Quit
    };
    Kind kind = Kind::Quit;
    PaneRole role = PaneRole::Chart;
    QString address;
    int width = 0;
    int height = 0;
};

QByteArray navigateLine(PaneRole role, const QString& address);
QByteArray sizeLine(PaneRole role, int width, int height);
QByteArray quitLine();
QByteArray windowLine(PaneRole role, quint64 windowId);
QByteArray drawnLine(PaneRole role);

// The command in `line` (with or without its line end); nothing for a line that is not one:
// an unknown word or role, a missing address, a size that is not two whole numbers >= 0.
std::optional<PaneCommand> parsePaneCommand(const QByteArray& line);

struct PaneWindow {
    PaneRole role = PaneRole::Chart;
    quint64 windowId = 0;
};
// The window announced in `line`; nothing for any other line.
std::optional<PaneWindow> parsePaneWindow(const QByteArray& line);

// The pane named by a "drawn ROLE" line; nothing for any other line.
std::optional<PaneRole> parsePaneDrawn(const QByteArray& line);

// Cuts the bytes of a channel into lines, holding at most kMaxPaneLineBytes of a line not yet
// ended: a longer line is dropped, up to and including its line end.
class PaneLineReader {
public:
    // The lines that `bytes` completes, without their line ends.
    QList<QByteArray> take(const QByteArray& bytes);
    // The bytes of the unfinished line held now.
    qsizetype held() const { return partial_.size(); }

private:
    QByteArray partial_;
    bool dropping_ = false;
};

}  // namespace kuvra
