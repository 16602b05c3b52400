#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "panes/browser_pane.h"

namespace kuvra {

// The lines that the window and the pane host (kuvra-pane) exchange over the host's standard
// input and output, one command a line, UTF-8:
//   to the host:    "navigate ROLE ADDRESS", "size ROLE WIDTH HEIGHT" (pixels), "quit"
//   from the host:  "ROLE WINDOW-ID", once a pane's window exists and may be embedded
// ROLE is "chart" or "strip". The address runs to the end of the line and may hold blanks.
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

// The command in `line` (with or without its line end); nothing for a line that is not one:
// an unknown word or role, a missing address, a size that is not two whole numbers >= 0.
std::optional<PaneCommand> parsePaneCommand(const QByteArray& line);

struct PaneWindow {
    PaneRole role = PaneRole::Chart;
    quint64 windowId = 0;
};
// The window announced in `line`; nothing for any other line (the host's own chatter).
std::optional<PaneWindow> parsePaneWindow(const QByteArray& line);

}  // namespace kuvra
