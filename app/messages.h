// The message boxes of the utility. They all carry the application's title,
// "Upgrade VX", and no title of their own. Their text can be selected, and
// Ctrl+C copies the selection or, without one, the whole message (its
// details where it has any). Their details are reached by Tab and read with
// the keys, and take what the screen has room for.
#pragma once

#include <QString>

class QWidget;

namespace vx::app {

inline const QString kMessageTitle = QStringLiteral("Upgrade VX");

// A box's text as it was given: without the invisible places to break that
// the box adds to runs of letters too long for its width.
QString WithoutPlacesToBreak(QString shown);

// A message with the OK button only; `details`, where there are any, behind
// its Show Details button.
void ShowMessage(QWidget* parent, const QString& text, const QString& details = {});

// A question with Yes and No and the question icon; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);

// An error with the OK button only; `details`, where there are any, behind
// its Show Details button.
void ShowError(QWidget* parent, const QString& text, const QString& details = {});

enum class EndingKind { Message, Error };

// A box that ends a pass with more to say than one line, as ShowMessage or
// ShowError shows it, and with Save..., which keeps the whole ending (its
// details where it has any, else its text) in a UTF-8 text file, proposed
// beside `database`; the box stays open and says how to keep the ending.
void ShowEnding(QWidget* parent, EndingKind kind, const QString& text, const QString& details,
                const QString& database);

}  // namespace vx::app
