/*
 * Keeps a pane's address and twip size as given, passing the size to the widget in pixels and the
 * address to the subclass's load().
 */
#include "panes/browser_pane.h"

#include <QDir>

#include "platform/twips.h"

namespace kuvra {

BrowserPane::BrowserPane(QWidget* parent) : QWidget(parent) {}

void BrowserPane::Navigate(const QString& address)
{
    address_ = address;
    load(address);
}

void BrowserPane::setWidth(double twips)
{
    // Kept unrounded, so Width() does not drift through whole pixels.
    width_ = twips;
    resize(twipsToPixels(twips, twipsPerPixel()), height());
}

void BrowserPane::setHeight(double twips)
{
    height_ = twips;
    resize(width(), twipsToPixels(twips, twipsPerPixel()));
}

double BrowserPane::twipsPerPixel() const
{
    // Qualified because the member hides the free function of the same name.
    return kuvra::twipsPerPixel(logicalDpiX());
}

QUrl paneUrl(const QString& address, int generation)
{
    // A scheme of one letter is a drive letter ("C:\..."), so that is a local path too.
    const QUrl asUrl(address);
    if (asUrl.scheme().size() > 1)
        return asUrl;

    // Splits at the last '#', so "C:/a#b/p.htm#x" keeps "a#b" in its path and gets fragment "x".
    const qsizetype hash = address.lastIndexOf(QLatin1Char('#'));
    const QString path = hash < 0 ? address : address.left(hash);
    QUrl url = QUrl::fromLocalFile(QDir::fromNativeSeparators(path));
    url.setQuery(QStringLiteral("n=%1").arg(generation));
    if (hash >= 0)
        url.setFragment(address.mid(hash + 1));
    return url;
}

}  // namespace kuvra
