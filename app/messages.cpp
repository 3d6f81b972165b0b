// Message boxes with the application's title.
#include "app/messages.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <algorithm>
#include <optional>

#include "app/file_dialog.h"

namespace vx::app {
namespace {

// Selected text carries Unicode paragraph and line separators where the
// box shows line breaks.
QString WithPlainLineBreaks(QString text) {
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

// Where an ending of the company database `database` is first offered to
// be saved: beside it, named after it.
QString ProposedEndingFile(const QString& database) {
  const QFileInfo file(database);
  return file.dir().filePath(file.completeBaseName() + QStringLiteral(" upgrade ending.txt"));
}

// Writes `text` whole or not at all; the reason where it could not.
std::optional<QString> WriteTextFile(const QString& path, QString text) {
  if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  const QByteArray bytes = text.toUtf8();
  QSaveFile file(path);
  file.setDirectWriteFallback(true);  // a file that may be written in a folder that may not
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
    return std::nullopt;
  return file.errorString();
}

bool IsPlainKey(const QKeyEvent& key) {
  return (key.modifiers() & ~Qt::ShiftModifier & ~Qt::KeypadModifier) == Qt::NoModifier;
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

  // QMessageBox keeps its details out of the focus chain, in a pane of
  // about six lines: here Tab reaches them, the keys move through them and
  // select, and opened they take the height that the screen has to spare.
  void SetDetails(const QString& details) {
    setDetailedText(details);
    givenDetails_ = details;
    details_ = findChild<QTextEdit*>();
    if (!details_) return;
    details_->setObjectName(QStringLiteral("Details"));
    details_->setFocusPolicy(Qt::StrongFocus);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details_->installEventFilter(this);
  }

  // Save... beside the other buttons, which keeps the whole ending in a
  // file and leaves the box open, and a sentence that says so.
  void OfferToSave(const QString& database) {
    auto* save = new QPushButton(QStringLiteral("Save..."), this);
    save->setObjectName(QStringLiteral("Save"));
    addButton(save, QMessageBox::ActionRole);
    // Any button of the box's own ends it once clicked.
    disconnect(save, &QAbstractButton::clicked, nullptr, nullptr);
    connect(save, &QAbstractButton::clicked, this, [this, database] { Save(ProposedEndingFile(database)); });
    // With a third button QMessageBox no longer takes OK for Esc and the
    // window's close button.
    setEscapeButton(button(QMessageBox::Ok));
    setInformativeText(QStringLiteral("Save... keeps the whole ending in a text file; Ctrl+C copies it."));
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    KeepOnScreen();
  }
  void resizeEvent(QResizeEvent* event) override {
    QMessageBox::resizeEvent(event);
    if (!isVisible()) return;
    KeepOnScreen();
    // QMessageBox resizes itself, then drops the layout requests that its
    // resize raised: the details grow once it is done, and once the box has
    // taken their new height.
    if (fillPending_) return;
    fillPending_ = true;
    QMetaObject::invokeMethod(this, &Box::FillTheScreenWithDetails, Qt::QueuedConnection);
  }

  // Home and End go to the details' beginning and end, as in a viewer,
  // rather than to those of a line.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != details_ || event->type() != QEvent::KeyPress) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!IsPlainKey(key) || (key.key() != Qt::Key_Home && key.key() != Qt::Key_End)) return false;
    const bool home = key.key() == Qt::Key_Home;
    details_->moveCursor(home ? QTextCursor::Start : QTextCursor::End, key.modifiers() & Qt::ShiftModifier
                                                                           ? QTextCursor::KeepAnchor
                                                                           : QTextCursor::MoveAnchor);
    // The cursor alone would leave the document's margin out of sight.
    details_->verticalScrollBar()->triggerAction(home ? QAbstractSlider::SliderToMinimum
                                                      : QAbstractSlider::SliderToMaximum);
    return true;
  }

 private:
  // QMessageBox wraps a long text at about 60 characters a line, which
  // makes a long ending taller than the screen; at a wider text it takes
  // fewer lines. The box grows to its text's minimum width, but breaks
  // words anywhere past a limit of its own (the screen's width less 480
  // pixels, up to 1000), which the width chosen here, with the icon and
  // the margins, stays under.
  static constexpr qsizetype kLongText = 500;  // characters
  void Widen(const QScreen* screen) {
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !screen) return;
    label->setMinimumWidth(std::clamp(screen->availableGeometry().width() - 600, 0, 760));
  }

  // The whole message, which its details hold where it has any, as given:
  // the pane's own plain text drops carriage returns and non-breaking
  // spaces.
  QString WholeText() const { return givenDetails_.isEmpty() ? text() : givenDetails_; }

  // The selection, in the text or in the details; without one, the whole
  // message.
  QString TextToCopy() const {
    const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label && label->hasSelectedText()) return WithPlainLineBreaks(label->selectedText());
    if (details_ && details_->isVisible() && details_->textCursor().hasSelection())
      return details_->textCursor().selection().toPlainText();
    return WholeText();
  }

  void Save(const QString& proposed) {
    const std::optional<QString> path = AskForEndingFile(this, proposed);
    if (!path) return;
    if (const std::optional<QString> reason = WriteTextFile(*path, WholeText()))
      ShowError(this, QStringLiteral("The ending could not be saved in this file:\n\n%1\n\n%2. Save it in "
                                     "another folder, or under another name.")
                          .arg(QDir::toNativeSeparators(*path), *reason));
  }

  // The box, details open, takes four fifths of the screen's height at
  // most, leaving the rest for a title bar, a panel and a larger font;
  // the details never take less than QMessageBox's own pane.
  void FillTheScreenWithDetails() {
    fillPending_ = false;
    if (!details_ || !details_->isVisible()) return;
    constexpr int kLeastDetailsHeight = 100;
    const int room = screen()->availableGeometry().height() * 4 / 5 - frameGeometry().height();
    const int height = std::max(kLeastDetailsHeight, details_->height() + room);
    if (height != details_->height()) details_->setFixedHeight(height);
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

  QTextEdit* details_ = nullptr;
  QString givenDetails_;
  bool fillPending_ = false;
};

QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton, const QString& details = {},
                                 const std::optional<QString>& savedBeside = std::nullopt) {
  Box box(icon, text, buttons, parent);
  if (!details.isEmpty()) box.SetDetails(details);
  if (savedBeside) box.OfferToSave(*savedBeside);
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

void ShowEnding(QWidget* parent, EndingKind kind, const QString& text, const QString& details,
                const QString& database) {
  Show(parent, kind == EndingKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, text, QMessageBox::Ok,
       QMessageBox::Ok, details, database);
}

}  // namespace vx::app
