/*
 * Turns pane commands and host announcements into lines of text and back. The builders and parsers
 * hold no state, and a parser returns nothing for a line it cannot read, so a caller can skip it.
 * The two readers keep state between calls, because a channel's bytes arrive in arbitrary pieces:
 * each connection needs its own reader, fed in order. PaneMessageReader passes text through
 * PaneLineReader and switches to raw pixels once parsePaneStillLine accepts a line.
 */
#include "panes/protocol/pane_host_protocol.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace kuvra {
namespace {

QByteArray roleWord(PaneRole role)
{
    return role == PaneRole::Chart ? QByteArrayLiteral("chart") : QByteArrayLiteral("strip");
}

std::optional<PaneRole> parseRole(const QByteArray& word)
{
    if (word == "chart")
        return PaneRole::Chart;
    if (word == "strip")
        return PaneRole::Strip;
    return std::nullopt;
}

// Empty, negative or overflowing text gives nothing; 0 passes, so a caller that needs a real area
// must refuse it itself.
std::optional<int> parseSize(const QByteArray& word)
{
    bool ok = false;
    const int value = word.toInt(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

QByteArray withoutLineEnd(const QByteArray& line)
{
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

}  // namespace

// For a local path p#q with fragment f and no day, the address part is p#q#f#: both separators are
// written even when a part is empty, since parsePaneCommand refuses a local path without them.
QByteArray navigateLine(PaneRole role, const PaneAddress& address)
{
    QString flat = address.location;
    if (isLocalPath(address.location))
        flat += QLatin1Char('#') + address.fragment + QLatin1Char('#') + address.chartDay;
    // A line end inside the address would split the command; an address never holds one.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return "navigate " + roleWord(role) + ' ' + flat.toUtf8() + '\n';
}

QByteArray sizeLine(PaneRole role, int width, int height)
{
    return "size " + roleWord(role) + ' ' + QByteArray::number(width) + ' ' +
           QByteArray::number(height) + '\n';
}

QByteArray backgroundLine(PaneRole role, quint32 rgb)
{
    // The mask drops the alpha byte that a QRgb carries, and the padding keeps the six digits the
    // parser insists on: 0xFF00A0B0 becomes a0b0, then 00A0B0.
    return "background " + roleWord(role) + ' ' +
           QByteArray::number(rgb & 0xFFFFFFu, 16).rightJustified(6, '0').toUpper() + '\n';
}

QByteArray quitLine()
{
    return QByteArrayLiteral("quit\n");
}

QByteArray windowLine(PaneRole role, quint64 windowId)
{
    return roleWord(role) + ' ' + QByteArray::number(windowId) + '\n';
}

QByteArray drawnLine(PaneRole role)
{
    return "drawn " + roleWord(role) + '\n';
}

QByteArray stillMessage(PaneRole role, int width, int height, const QByteArray& pixels)
{
    // The product is taken in qsizetype, after the side limits have bounded it; a 2 x 3 picture
    // must bring exactly 24 bytes.
    if (width <= 0 || height <= 0 || width > kMaxStillSide || height > kMaxStillSide ||
        pixels.size() != qsizetype(width) * height * 4)
        return {};
    return "still " + roleWord(role) + ' ' + QByteArray::number(width) + ' ' +
           QByteArray::number(height) + ' ' + QByteArray::number(pixels.size()) + '\n' + pixels;
}

std::optional<PaneCommand> parsePaneCommand(const QByteArray& line)
{
    const QByteArray text = withoutLineEnd(line);
    // Tested before the split, as quit has no role and would fail there; a default PaneCommand
    // already has the kind Quit.
    if (text == "quit")
        return PaneCommand{};

    // In "size chart 640 480" the blanks found are at 4 and 10, which leaves "640 480" as the
    // rest. Only these two are looked for, so later blanks stay in an address.
    const qsizetype verbEnd = text.indexOf(' ');
    const qsizetype roleEnd = verbEnd < 0 ? -1 : text.indexOf(' ', verbEnd + 1);
    if (roleEnd < 0)
        return std::nullopt;
    const QByteArray verb = text.left(verbEnd);
    const auto role = parseRole(text.mid(verbEnd + 1, roleEnd - verbEnd - 1));
    const QByteArray rest = text.mid(roleEnd + 1);
    if (!role)
        return std::nullopt;

    PaneCommand command;
    command.role = *role;
    if (verb == "navigate" && !rest.isEmpty()) {
        command.kind = PaneCommand::Kind::Navigate;
        const QString address = QString::fromUtf8(rest);
        command.address = PaneAddress{address, {}, {}};
        if (!isLocalPath(address))
            return command;
        // Searched from the end, so p#q#f# splits at 5 and 3 into path p#q, fragment f and an
        // empty day.
        const qsizetype dayAt = address.lastIndexOf(QLatin1Char('#'));
        // With dayAt at 0 the next search would start at -1, which Qt takes as the last character,
        // and would find the same '#' again.
        const qsizetype fragmentAt =
            dayAt <= 0 ? -1 : address.lastIndexOf(QLatin1Char('#'), dayAt - 1);
        if (fragmentAt < 0)
            return std::nullopt;
        command.address = PaneAddress{address.left(fragmentAt),
                                      address.mid(fragmentAt + 1, dayAt - fragmentAt - 1),
                                      address.mid(dayAt + 1)};
        const QString& day = command.address.chartDay;
        // Only the form is checked, not whether the digits make a real calendar day.
        if (!day.isEmpty() && (day.size() != 8 || !std::all_of(day.begin(), day.end(), [](QChar c) {
                                   return c >= u'0' && c <= u'9';
                               })))
            return std::nullopt;
        return command;
    }
    if (verb == "background" && rest.size() == 6) {
        bool ok = false;
        const uint rgb = rest.toUInt(&ok, 16);
        // toUInt alone is too lenient: in base 16 it also takes a prefix, so the six characters
        // 0x12AB would pass as a colour.
        const bool hex = std::all_of(rest.begin(), rest.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        if (!ok || !hex)
            return std::nullopt;
        command.kind = PaneCommand::Kind::Background;
        command.rgb = rgb;
        return command;
    }
    // Two blanks in a row produce an empty part and so a count other than two, which refuses the
    // line.
    const QList<QByteArray> numbers = rest.split(' ');
    if (verb == "size" && numbers.size() == 2) {
        const auto width = parseSize(numbers[0]);
        const auto height = parseSize(numbers[1]);
        if (!width || !height)
            return std::nullopt;
        command.kind = PaneCommand::Kind::Size;
        command.width = *width;
        command.height = *height;
        return command;
    }
    return std::nullopt;
}

std::optional<PaneWindow> parsePaneWindow(const QByteArray& line)
{
    const QList<QByteArray> words = withoutLineEnd(line).split(' ');
    if (words.size() != 2)
        return std::nullopt;
    const auto role = parseRole(words[0]);
    bool ok = false;
    const quint64 id = words[1].toULongLong(&ok);
    // A "drawn chart" line also has two words, but fails here because its first is not a role.
    if (!role || !ok || id == 0)
        return std::nullopt;
    return PaneWindow{*role, id};
}

std::optional<PaneRole> parsePaneDrawn(const QByteArray& line)
{
    const QByteArray text = withoutLineEnd(line);
    if (!text.startsWith("drawn "))
        return std::nullopt;
    return parseRole(text.mid(6));
}

std::optional<PaneStill> parsePaneStillLine(const QByteArray& line)
{
    const QList<QByteArray> words = withoutLineEnd(line).split(' ');
    if (words.size() != 5 || words[0] != "still")
        return std::nullopt;
    const auto role = parseRole(words[1]);
    const auto width = parseSize(words[2]);
    const auto height = parseSize(words[3]);
    bool ok = false;
    const qlonglong bytes = words[4].toLongLong(&ok);
    // The limits come before the product, so an accepted still never asks PaneMessageReader for
    // more than 8192 * 8192 * 4 = 268435456 bytes.
    if (!role || !width || !height || !ok || *width == 0 || *height == 0 ||
        *width > kMaxStillSide || *height > kMaxStillSide ||
        bytes != qlonglong(*width) * *height * 4)
        return std::nullopt;
    return PaneStill{*role, *width, *height, {}};
}

QList<QByteArray> PaneLineReader::take(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        // The line end counts: a line whose text alone fills the cap is already too long.
        if (!dropping_ && partial_.size() + (stop - start) >= kMaxPaneLineBytes) {
            // The flag outlives this call: later pieces of the same line are skipped too, until
            // its line end turns up.
            partial_.clear();
            dropping_ = true;
        }
        if (!dropping_)
            partial_.append(bytes.constData() + start, stop - start);
        // The unfinished text stays in partial_ and the next call continues it.
        if (end < 0)
            break;
        if (!dropping_)
            lines.append(withoutLineEnd(partial_));
        partial_.clear();
        dropping_ = false;
        start = end + 1;
    }
    return lines;
}

QList<PaneMessage> PaneMessageReader::take(const QByteArray& bytes)
{
    QList<PaneMessage> messages;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (pending_) {
            // If 24 bytes are due and 10 arrive, 14 remain for later calls. pixelsLeft_ is above 0
            // whenever pending_ is set, since a still with a zero side is never accepted.
            const qsizetype part = std::min(pixelsLeft_, bytes.size() - at);
            pending_->still->pixels.append(bytes.constData() + at, part);
            pixelsLeft_ -= part;
            at += part;
            if (pixelsLeft_ == 0) {
                messages.append(std::move(*pending_));
                pending_.reset();
            }
            continue;
        }
        // One line at a time, so that the bytes after a still's line are not read as lines.
        const qsizetype end = bytes.indexOf('\n', at);
        // The line end is included, so lines_ completes at most one line here and holds nothing
        // when pixels begin.
        const qsizetype stop = end < 0 ? bytes.size() : end + 1;
        for (QByteArray& line : lines_.take(bytes.mid(at, stop - at))) {
            if (auto still = parsePaneStillLine(line)) {
                pixelsLeft_ = qsizetype(still->width) * still->height * 4;
                still->pixels.reserve(pixelsLeft_);
                // Held back until its last pixel is in, so messages come out whole and in channel
                // order.
                pending_ = PaneMessage{std::move(line), std::move(still)};
            } else {
                messages.append(PaneMessage{std::move(line), std::nullopt});
            }
        }
        at = stop;
    }
    return messages;
}

}  // namespace kuvra
