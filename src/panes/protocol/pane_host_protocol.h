#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "panes/protocol/pane_address.h"
#include "panes/protocol/pane_role.h"

namespace kuvra {

// The lines that the window and the pane host (kuvra-pane) exchange, one command a line, UTF-8,
// over a local socket of their own (never the host's standard streams, which the engine and
// every library in the host may write to). The window listens; the host connects to the
// address it finds in kPaneChannelVariable and ends when the connection closes.
//   to the host:    "navigate ROLE ADDRESS", "size ROLE WIDTH HEIGHT" (pixels),
//                   "background ROLE RRGGBB" (the window's colour behind the pane), "quit"
//   from the host:  "ROLE WINDOW-ID", once a pane's window exists and may be embedded;
//                   "drawn ROLE", each time the pane's page has loaded and been painted;
//                   "still ROLE WIDTH HEIGHT BYTES", followed by BYTES bytes that are not a
//                   line: the engine's own rendering of the pane, WIDTH x HEIGHT pixels of
//                   32 bits (0xAARRGGBB, premultiplied, in the machine's byte order), row by row
// ROLE is "chart" or "strip". The address runs to the end of the line and may hold blanks: a URL
// as it stands, or a local path, '#', the fragment, '#' and the chart's day (each empty for
// none), so that a '#' in the path is never taken for the fragment's.
inline constexpr char kPaneChannelVariable[] = "KUVRA_PANE_CHANNEL";
// The longest line either side takes, line end included; a longer one is dropped whole.
inline constexpr qsizetype kMaxPaneLineBytes = 16 * 1024;
struct PaneCommand {
    enum class Kind {
        Navigate,
        Size,
        Background,
        Quit
    };
    Kind kind = Kind::Quit;
    PaneRole role = PaneRole::Chart;
    PaneAddress address;
    int width = 0;
    int height = 0;
    quint32 rgb = 0;  // Background: 0xRRGGBB
};

QByteArray navigateLine(PaneRole role, const PaneAddress& address);
QByteArray sizeLine(PaneRole role, int width, int height);
QByteArray backgroundLine(PaneRole role, quint32 rgb);
QByteArray quitLine();
QByteArray windowLine(PaneRole role, quint64 windowId);
QByteArray drawnLine(PaneRole role);
// The still's line with its pixels after it; empty for a picture that is no still (see
// PaneStill).
QByteArray stillMessage(PaneRole role, int width, int height, const QByteArray& pixels);

// The command in `line` (with or without its line end); nothing for a line that is not one:
// an unknown word or role, a missing address, a local path without its two '#', a day that is
// not eight digits, a size that is not two whole numbers >= 0, a colour that is not six
// hexadecimal digits.
std::optional<PaneCommand> parsePaneCommand(const QByteArray& line);

struct PaneWindow {
    PaneRole role = PaneRole::Chart;
    quint64 windowId = 0;
};
// The window announced in `line`; nothing for any other line.
std::optional<PaneWindow> parsePaneWindow(const QByteArray& line);

// The pane named by a "drawn ROLE" line; nothing for any other line.
std::optional<PaneRole> parsePaneDrawn(const QByteArray& line);

// A picture of a pane as the host's engine drew it, at most kMaxStillSide pixels a side.
inline constexpr int kMaxStillSide = 8192;
struct PaneStill {
    PaneRole role = PaneRole::Chart;
    int width = 0;
    int height = 0;
    QByteArray pixels;  // width * height * 4 bytes
};
// The still announced by `line`, with its pixels still to come (`pixels` empty); nothing for
// any other line, or for a size of 0 or above kMaxStillSide, or a byte count that is not the
// size's.
std::optional<PaneStill> parsePaneStillLine(const QByteArray& line);

// What the window reads on the host's channel: lines, and the still that follows its line.
struct PaneMessage {
    QByteArray line;                 // without its line end
    std::optional<PaneStill> still;  // with its pixels, after a still's line
};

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

// Cuts the bytes of the host's channel into messages: lines as PaneLineReader does, and after a
// still's line the pixels it announced, which are taken as they stand, not as lines.
class PaneMessageReader {
public:
    QList<PaneMessage> take(const QByteArray& bytes);

private:
    PaneLineReader lines_;
    std::optional<PaneMessage> pending_;  // a still whose pixels are on their way
    qsizetype pixelsLeft_ = 0;
};

}  // namespace kuvra
