/*
 * Keeps what every pane shares, its address, its size in twips and the message label laid over its
 * top, and leaves showing the page to the subclass's load().
 */
#include "panes/window/browser_pane.h"

#include <QLabel>

#include "platform/twips.h"

namespace kuvra {

BrowserPane::BrowserPane(QWidget* parent) : QWidget(parent) {}

void BrowserPane::navigate(const PaneAddress& address)
{
    // Stored before load(), because an override may read address() instead of its argument.
    address_ = address;
    load(address);
}

void BrowserPane::setWidthTwips(double twips)
{
    width_ = twips;
    resize(twipsToPixels(twips, twipsPerPixel()), height());
    if (line_ != nullptr)
        line_->resize(width(), line_->height());
}

void BrowserPane::setHeightTwips(double twips)
{
    height_ = twips;
    resize(width(), twipsToPixels(twips, twipsPerPixel()));
}

void BrowserPane::sayInLine(const QString& line)
{
    if (line_ == nullptr) {
        if (line.isEmpty())
            return;
        line_ = new QLabel(this);
        line_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line_->setMargin(4);
        line_->setAutoFillBackground(true);
    }
    line_->setText(line);
    line_->setVisible(!line.isEmpty());
    line_->setGeometry(0, 0, width(), line_->sizeHint().height());
    line_->raise();
}

QString BrowserPane::saidLine() const
{
    // isHidden() looks at the label's own state, so the text is still reported while the pane
    // itself is not on screen.
    return line_ != nullptr && !line_->isHidden() ? line_->text() : QString();
}

double BrowserPane::twipsPerPixel() const
{
    return kuvra::twipsPerPixel(logicalDpiX());
}

}  // namespace kuvra
