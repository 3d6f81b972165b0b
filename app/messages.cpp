// Message boxes with the application's title.
#include "app/messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>

namespace vx::app {
namespace {

// Selected text carries Unicode paragraph and line separators where the
// box shows line breaks.
QString WithPlainLineBreaks(QString text) {
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

// A message box whose text can be selected and copied, and that stays on
// the screen when its details open: an ending is read, and kept, by someone
// who may have to pass it on.
class Box : public QMessageBox {
 public:
  Box(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons, QWidget* parent)
      : QMessageBox(icon, kMessageTitle, text, buttons, parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (text.size() > kLongText) Widen(parent ? parent->screen() : QGuiApplication::primaryScreen());
    // Wherever the focus is: QMessageBox itself copies a selection in its
    // details only, or the whole box on one system alone.
    connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this,
            [this] { QGuiApplication::clipboard()->setText(TextToCopy()); });
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    KeepOnScreen();
  }
  void resizeEvent(QResizeEvent* event) override {
    QMessageBox::resizeEvent(event);
    if (isVisible()) KeepOnScreen();
  }

 private:
  // QMessageBox wraps a long text at about 60 characters a line, which
  // makes a long ending taller than the screen; at a wider text it takes
  // fewer lines. The box grows to its text's minimum width, but breaks
  // words anywhere past a limit of its own (the screen's width less 480
  // pixels, up to 1000), which the width chosen here stays well under.
  static constexpr qsizetype kLongText = 500;  // characters
  void Widen(const QScreen* screen) {
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !screen) return;
    label->setMinimumWidth(std::clamp(screen->availableGeometry().width() - 600, 0, 600));
  }

  // The selection, in the text or in the details; without one, the whole
  // message, which its details hold where it has any.
  QString TextToCopy() const {
    const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label && label->hasSelectedText()) return WithPlainLineBreaks(label->selectedText());
    const auto* details = findChild<QTextEdit*>();
    if (details && details->isVisible() && details->textCursor().hasSelection())
      return details->textCursor().selection().toPlainText();
    return detailedText().isEmpty() ? text() : detailedText();
  }

  // The box is centred on its window, which may be near an edge of the
  // screen, and opening the details makes it taller downwards.
  void KeepOnScreen() {
    const QRect screenArea = screen()->availableGeometry();
    QRect frame = frameGeometry();
    if (frame.right() > screenArea.right()) frame.moveRight(screenArea.right());
    if (frame.bottom() > screenArea.bottom()) frame.moveBottom(screenArea.bottom());
    if (frame.left() < screenArea.left()) frame.moveLeft(screenArea.left());
    if (frame.top() < screenArea.top()) frame.moveTop(screenArea.top());
    if (frame.topLeft() != pos()) move(frame.topLeft());
  }
};

QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton, const QString& details = {}) {
  Box box(icon, text, buttons, parent);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text, const QString& details) {
  Show(parent, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok, details);
}

bool AskYesNo(QWidget* parent, const QString& text) {
  return Show(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}

void ShowError(QWidget* parent, const QString& text, const QString& details) {
  Show(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, details);
}

}  // namespace vx::app
