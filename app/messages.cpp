// Message boxes with the application's title.
#include "app/messages.h"

#include <QMessageBox>

namespace vx::app {
namespace {

QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton, const QString& details = {}) {
  QMessageBox box(icon, kMessageTitle, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text) {
  Show(parent, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool AskYesNo(QWidget* parent, const QString& text) {
  return Show(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}

void ShowError(QWidget* parent, const QString& text, const QString& details) {
  Show(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, details);
}

}  // namespace vx::app
