/*
 * Supplies panes whose load() does nothing, so navigating one only updates the address that
 * BrowserPane remembers.
 */
#include "panes/window/empty_pane.h"

namespace kuvra {
namespace {

class EmptyPane final : public BrowserPane {
public:
    using BrowserPane::BrowserPane;

protected:
    void load(const PaneAddress& /*address*/) override {}
};

}  // namespace

BrowserPane* EmptyPaneFactory::createPane(PaneRole /*role*/, QWidget* parent)
{
    return new EmptyPane(parent);
}

}  // namespace kuvra
