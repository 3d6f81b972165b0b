// The message boxes of the utility. They all carry the application's title,
// "Upgrade VX", and no title of their own. Their text can be selected, and
// Ctrl+C copies the selection or, without one, the whole message (its
// details where it has any).
#pragma once

#include <QString>

class QWidget;

namespace vx::app {

inline const QString kMessageTitle = QStringLiteral("Upgrade VX");

// A message with the OK button only; `details`, where there are any, behind
// its Show Details button.
void ShowMessage(QWidget* parent, const QString& text, const QString& details = {});

// A question with Yes and No and the question icon; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);

// An error with the OK button only; `details`, where there are any, behind
// its Show Details button.
void ShowError(QWidget* parent, const QString& text, const QString& details = {});

}  // namespace vx::app
