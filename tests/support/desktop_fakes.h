#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panes/window/browser_pane.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/tray_icon.h"
#include "platform/window_activation.h"

namespace kuvra::test {

// What the fakes were asked to do, in order, as short lines ("tray add", "chartPane
// about:blank").
using Journal = QStringList;

class FakeInstance final : public SingleInstance {
public:
    explicit FakeInstance(Journal& journal) : journal_(journal) {}
    bool anotherInstanceRunning() override
    {
        journal_ << QStringLiteral("instance test");
        return another;
    }
    bool another = false;

private:
    Journal& journal_;
};

class FakeTray final : public TrayIcon {
public:
    explicit FakeTray(Journal& journal) : journal_(journal) {}
    void show(const QIcon& icon, const QString& tip) override
    {
        journal_ << QStringLiteral("tray add");
        shownIcon = icon;
        toolTip = tip;
        visible = available;
    }
    void setToolTip(const QString& tip) override { toolTip = tip; }
    void hide() override
    {
        journal_ << QStringLiteral("tray remove");
        visible = false;
    }
    bool shown() const override { return visible; }
    void setActivationHandler(ActivationHandler h) override { handler = std::move(h); }
    // What the user did to the icon, as the desktop reports it.
    void activate(TrayActivation activation) { handler(activation); }

    bool available = true;
    bool visible = false;
    QIcon shownIcon;
    QString toolTip;
    ActivationHandler handler;

private:
    Journal& journal_;
};

// Answers questions from a script; while a box "is open" it can run a step of the test.
class FakeMessages final : public MessageBoxService {
public:
    struct Shown {
        QString kind;  // "information", "warning", "question"
        QString title;
        QString text;
    };
    explicit FakeMessages(Journal& journal) : journal_(journal) {}
    void information(const QString& title, const QString& text) override
    {
        show("information", title, text);
    }
    void warning(const QString& title, const QString& text) override
    {
        show("warning", title, text);
    }
    bool askYesNo(const QString& title, const QString& text) override
    {
        show("question", title, text);
        return answerYes;
    }

    bool answerYes = true;
    std::function<void()> whileOpen;
    std::vector<Shown> shown;

private:
    void show(const char* kind, const QString& title, const QString& text)
    {
        journal_ << QStringLiteral("message %1").arg(QLatin1String(kind));
        shown.push_back({QLatin1String(kind), title, text});
        if (whileOpen)
            whileOpen();
    }
    Journal& journal_;
};

class FakeActivation final : public WindowActivation {
public:
    explicit FakeActivation(Journal& journal) : journal_(journal) {}
    bool activateByTitle(const QString& title) override
    {
        journal_ << QStringLiteral("activate %1").arg(title);
        return true;
    }

private:
    Journal& journal_;
};

// A pane that only notes where it was sent: no Chromium in these tests.
class FakePane final : public BrowserPane {
public:
    FakePane(QString name, Journal& journal, QWidget* parent)
        : BrowserPane(parent), name_(std::move(name)), journal_(journal)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void load(const PaneAddress& address) override
    {
        journal_ << name_ + QLatin1Char(' ') + address.location +
                        (address.fragment.isEmpty() ? QString()
                                                    : QLatin1Char('#') + address.fragment);
    }

private:
    QString name_;
    Journal& journal_;
};

class FakePanes final : public PaneFactory {
public:
    explicit FakePanes(Journal& journal) : journal_(journal) {}
    BrowserPane* createPane(PaneRole role, QWidget* parent) override
    {
        roles.push_back(role);
        return new FakePane(role == PaneRole::Chart ? QStringLiteral("chartPane")
                                                    : QStringLiteral("stripPane"),
                            journal_, parent);
    }
    std::vector<PaneRole> roles;

private:
    Journal& journal_;
};

// The desktop's services as a window test or benchmark stands them in, all telling one journal.
// A fixture derives from it (or holds one) and hands the members to DesktopServices.
struct FakeDesktop {
    Journal journal;
    FakeInstance instance{journal};
    FakeTray tray{journal};
    FakeMessages messages{journal};
    FakeActivation activation{journal};
    FakePanes panes{journal};
};

}  // namespace kuvra::test
