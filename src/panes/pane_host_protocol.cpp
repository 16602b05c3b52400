/*
 * Writes and parses the lines of the channel, and cuts its byte stream into them. The builders end
 * each line with a line feed, while the parsers work on single lines and give nothing for what
 * they cannot read. PaneLineReader stands before the parsers: it carries an unfinished line from
 * one take() to the next, so the bytes may arrive in pieces of whatever size.
 */
#include "panes/pane_host_protocol.h"

#include <QList>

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

std::optional<int> parseSize(const QByteArray& word)
{
    bool ok = false;
    const int value = word.toInt(&ok);
    // A number too large for int fails the conversion as well, so it is refused rather than cut
    // down.
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

QByteArray withoutLineEnd(const QByteArray& line)
{
    QByteArray text = line;
    // Takes off "\r\n" as well as "\n", and several line ends in a row.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

}  // namespace

QByteArray navigateLine(PaneRole role, const QString& address)
{
    // A line end inside the address would split the command; an address never holds one.
    QString flat = address;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return "navigate " + roleWord(role) + ' ' + flat.toUtf8() + '\n';
}

QByteArray sizeLine(PaneRole role, int width, int height)
{
    return "size " + roleWord(role) + ' ' + QByteArray::number(width) + ' ' +
           QByteArray::number(height) + '\n';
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

std::optional<PaneCommand> parsePaneCommand(const QByteArray& line)
{
    const QByteArray text = withoutLineEnd(line);
    // A default PaneCommand has the kind Quit.
    if (text == "quit")
        return PaneCommand{};

    const qsizetype verbEnd = text.indexOf(' ');
    // In "size chart 640 480" the blanks are at 4 and 10, which leaves "640 480" as the rest.
    // "navigate chart" has no second blank and is refused here.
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
        command.address = QString::fromUtf8(rest);
        return command;
    }
    // Each blank splits, so two blanks between the numbers make three parts and the line is
    // refused.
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
    // "drawn chart" has two words too, but fails because "drawn" is no role.
    const QList<QByteArray> words = withoutLineEnd(line).split(' ');
    if (words.size() != 2)
        return std::nullopt;
    const auto role = parseRole(words[0]);
    bool ok = false;
    const quint64 id = words[1].toULongLong(&ok);
    if (!role || !ok || id == 0)
        return std::nullopt;
    return PaneWindow{*role, id};
}

std::optional<PaneRole> parsePaneDrawn(const QByteArray& line)
{
    const QByteArray text = withoutLineEnd(line);
    if (!text.startsWith("drawn "))
        return std::nullopt;
    // 6 is the length of "drawn " with its blank.
    return parseRole(text.mid(6));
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
            // With the cap at 16384, a text of 16383 bytes still passes and one of 16384 does not.
            // What was held is let go at once, and dropping_ stays set across calls until the line
            // end comes.
            partial_.clear();
            dropping_ = true;
        }
        if (!dropping_)
            partial_.append(bytes.constData() + start, stop - start);
        // The tail without a line end stays in partial_ for the next call.
        if (end < 0)
            break;
        if (!dropping_)
            lines.append(withoutLineEnd(partial_));
        // Kept or dropped, the line is over here, so the next one starts clean.
        partial_.clear();
        dropping_ = false;
        start = end + 1;
    }
    return lines;
}

}  // namespace kuvra
