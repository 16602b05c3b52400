#pragma once

#include <QString>

namespace kuvra {

// Modal message boxes of the program. Each waits until the user has answered.
// (Not called MessageBox: <windows.h> defines that name as a macro.)
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Text with the information icon and an OK button.
    virtual void information(const QString& title, const QString& text) = 0;
    // Text with the warning icon and an OK button.
    virtual void warning(const QString& title, const QString& text) = 0;
    // Text with Yes and No and no icon, Yes the default. True for Yes; false for No and for a
    // box that was closed without an answer.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
};

// Message boxes through QMessageBox, modal to the whole program.
class QtMessageBoxService final : public MessageBoxService {
public:
    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
};

}  // namespace kuvra
