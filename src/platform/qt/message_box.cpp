/*
 * Builds each message box on the stack through one helper that waits for the answer, so callers
 * continue only after the user has closed it.
 */
#include <QMessageBox>

#include "platform/message_box.h"

namespace kuvra {
namespace {

int showBox(QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    // No parent: the box must also appear while the main window is hidden in the tray.
    QMessageBox box(icon, title, text, buttons);
    box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    // exec runs its own event loop, so timers and other events are still handled while the caller
    // waits here.
    return box.exec();
}

}  // namespace

void QtMessageBoxService::information(const QString& title, const QString& text)
{
    showBox(QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtMessageBoxService::warning(const QString& title, const QString& text)
{
    showBox(QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtMessageBoxService::askYesNo(const QString& title, const QString& text)
{
    // Enter picks Yes, the default; Escape counts as No, since Qt takes the only button with the
    // No role for it.
    return showBox(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace kuvra
