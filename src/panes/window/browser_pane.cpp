#include "panes/window/browser_pane.h"

#include "platform/twips.h"

namespace kuvra {

BrowserPane::BrowserPane(QWidget* parent) : QWidget(parent) {}

void BrowserPane::navigate(const PaneAddress& address)
{
    address_ = address;
    load(address);
}

void BrowserPane::setWidthTwips(double twips)
{
    width_ = twips;
    resize(twipsToPixels(twips, twipsPerPixel()), height());
}

void BrowserPane::setHeightTwips(double twips)
{
    height_ = twips;
    resize(width(), twipsToPixels(twips, twipsPerPixel()));
}

double BrowserPane::twipsPerPixel() const
{
    return kuvra::twipsPerPixel(logicalDpiX());
}

}  // namespace kuvra
