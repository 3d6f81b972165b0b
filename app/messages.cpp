// Message boxes with the application's title.
#include "app/messages.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "app/file_dialog.h"
#include "app/quoted_text.h"
#include "app/whole_file.h"
#include "database/database_file.h"

namespace vx::app {
namespace {

// Selected text carries Unicode paragraph and line separators where the
// box shows line breaks.
QString WithPlainLineBreaks(QString text) {
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return WithoutPlacesToBreak(text);
}

// Where an ending of the company database `database` is first offered to
// be saved: beside it, named after it. A name too long for the file system
// is shortened, a whole character at a time, before " upgrade ending.txt".
QString ProposedEndingFile(const QString& database) {
  const QFileInfo file(database);
  const QString suffix = QStringLiteral(" upgrade ending.txt");
  const auto longest =
      static_cast<qsizetype>(LongestFileName(QFile::encodeName(file.absolutePath()).toStdString()));
  QString name = file.completeBaseName();
  std::vector<qsizetype> ends = ClusterBoundaries(name);
  while (QFile::encodeName(name + suffix).size() > longest && ends.size() > 1) {
    ends.pop_back();
    name.truncate(ends.back());
  }
  return file.dir().filePath(name + suffix);
}

// An ending as its file holds it: UTF-8, ending with a line break.
QByteArray EndingFileBytes(QString text) {
  if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  return text.toUtf8();
}

// QMessageBox (Qt 6) sizes a box by two limits of its screen's width: a
// text wider than the soft limit wraps, at that limit or at the least width
// that the box's widgets need, whichever is more; a box that would be wider
// than the hard limit is cut to it, which cuts its text too.
int SoftLimit(int screenWidth) { return std::min(screenWidth / 2, 500); }
int HardLimit(int screenWidth) {
  return screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
}

// QLabel wraps a line at its places to break only: a run of letters with
// none (a path's folder, a message or a name without blanks) that is wider
// than the box would run past its right edge. Here each such run, wider
// than `width`, gets an invisible place to break between every two of its
// characters.
QString BreakableAnywhereInWideRuns(const QString& paragraph, const QFontMetricsF& metrics, qreal width) {
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, paragraph);
  QString broken;
  qsizetype start = 0;
  for (qsizetype end = breaks.toNextBoundary(); end >= 0; end = breaks.toNextBoundary()) {
    const QString run = paragraph.mid(start, end - start);
    start = end;
    if (metrics.horizontalAdvance(run) <= width) {
      broken += run;
      continue;
    }
    const std::vector<qsizetype> clusters = ClusterBoundaries(run);
    for (std::size_t i = 1; i < clusters.size(); ++i) {
      if (i > 1) broken += kPlaceToBreak;
      broken += QStringView(run).mid(clusters[i - 1], clusters[i] - clusters[i - 1]);
    }
  }
  return broken;
}

// `text` with places to break that fill each line of a run too wide for
// the box to `width`, the line that the run starts on included: each
// paragraph is laid out as the label lays it out, with a place to break
// between any two letters of such a run, and only the places at which a
// line ended are kept. The label, as greedy, ends its lines at them too.
QString WithPlacesToBreak(const QString& text, const QFont& font, qreal width) {
  const QFontMetricsF metrics(font);
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WordWrap);
  option.setTextDirection(Qt::LeftToRight);
  QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (QString& paragraph : paragraphs) {
    const QString breakable = BreakableAnywhereInWideRuns(paragraph, metrics, width);
    if (breakable.size() == paragraph.size()) continue;
    QTextLayout layout(breakable, font);
    layout.setTextOption(option);
    paragraph.clear();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      const QStringView shown = QStringView(breakable).mid(line.textStart(), line.textLength());
      for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown[i] != kPlaceToBreak || i == shown.size() - 1) paragraph += shown[i];
    }
    layout.endLayout();
  }
  return paragraphs.join(QLatin1Char('\n'));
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
      : QMessageBox(icon, kMessageTitle, text, buttons, parent), givenText_(text) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FitTheTextToTheScreen(parent ? parent->screen() : QGuiApplication::primaryScreen());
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
    // As in the text: a line that starts with a quoted text that runs right
    // to left (a path, set in its isolate) still runs left to right.
    QTextOption option = details_->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    details_->document()->setDefaultTextOption(option);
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
    // resize raised: the text is broken again and the details grow once it
    // is done, and once the box has taken their new height.
    if (fillPending_) return;
    fillPending_ = true;
    QMetaObject::invokeMethod(this, &Box::FitTheResizedBox, Qt::QueuedConnection);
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
  // fewer lines. A long text gets a width of its own, which must stay
  // between QMessageBox's limits: at or under the soft one the text is not
  // wrapped at all, and over the hard one the box is cut. Every text gets
  // places to break its long runs where its lines will end at the width
  // that the label will have (a little less, for rounding), and again where
  // the box is shown with a wider label. Each paragraph runs left to right,
  // as the box's own words do, whatever a quoted text's first letter.
  static constexpr qsizetype kLongText = 500;  // characters
  static constexpr int kWidestText = 760;      // pixels
  static constexpr int kFrame = 24;            // pixels the window's frame may take of the width
  static constexpr int kTitleBar = 40;         // and of the height, with its title bar
  static constexpr int kSlack = 2;             // pixels a run's line leaves free, for rounding
  void FitTheTextToTheScreen(const QScreen* screen) {
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !screen) return;
    const int screenWidth = screen->availableGeometry().width();
    const int besideText = WidthBesideTheText(*label);
    int labelWidth = SoftLimit(screenWidth) - besideText;
    if (givenText_.size() > kLongText) {
      labelWidth = std::min(kWidestText, std::min(HardLimit(screenWidth), screenWidth - kFrame) - besideText);
      label->setMinimumWidth(labelWidth);
    }
    BreakTheTextFor(*label, labelWidth);
    if (auto* document = label->findChild<QTextDocument*>()) {
      QTextOption option = document->defaultTextOption();
      option.setTextDirection(Qt::LeftToRight);
      document->setDefaultTextOption(option);
    }
  }

  // The box's text with the places to break that fill each line of a label
  // `labelWidth` pixels wide.
  void BreakTheTextFor(const QLabel& label, int labelWidth) {
    brokenFor_ = labelWidth;
    setText(WithPlacesToBreak(givenText_, label.font(), labelWidth - TextMarginsOfTheLabel(label) - kSlack));
  }

  // What the label keeps of its own width beside its text: its frame and
  // contents margins, its margin on either side, and its indent, which a
  // framed label has unless told otherwise.
  static int TextMarginsOfTheLabel(const QLabel& label) {
    int indent = label.indent();
    if (indent < 0 && label.frameWidth() > 0)
      indent = label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - label.margin();
    return label.width() - label.contentsRect().width() + 2 * label.margin() + std::max(indent, 0);
  }

  // What the box's icon and margins take of its width.
  int WidthBesideTheText(QLabel& label) {
    constexpr int kProbe = 10000;
    label.setMinimumWidth(kProbe);
    layout()->activate();
    const int beside = layout()->totalMinimumSize().width() - kProbe;
    label.setMinimumWidth(0);
    return beside;
  }

  // The whole message, which its details hold where it has any, as given:
  // the pane's own plain text drops carriage returns and non-breaking
  // spaces.
  QString WholeText() const { return givenDetails_.isEmpty() ? givenText_ : givenDetails_; }

  // The selection, in the text or in the details, with the isolates of the
  // quoted texts it holds closed where it cuts them; without one, the whole
  // message.
  QString TextToCopy() const {
    const auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label && label->hasSelectedText())
      return WithIsolatesClosed(WithPlainLineBreaks(label->selectedText()));
    if (details_ && details_->isVisible() && details_->textCursor().hasSelection())
      return WithIsolatesClosed(details_->textCursor().selection().toPlainText());
    return WholeText();
  }

  // Keeps the ending in the file the operator picks, and says where; or
  // why not, and that nothing there changed.
  void Save(const QString& proposed) {
    const std::optional<QString> path = AskForEndingFile(this, proposed);
    if (!path) return;
    const QString shownPath = QuotedForTheBox(QDir::toNativeSeparators(*path), Cut::InTheMiddle);
    const std::optional<WriteFailure> failure = WriteWholeFile(*path, EndingFileBytes(WholeText()));
    if (!failure) {
      ShowMessage(this, QStringLiteral("The ending was saved in this file:\n\n") + shownPath);
      return;
    }
    const QString unchanged =
        failure->earlierFileKept ? QStringLiteral("The file that was there is unchanged.")
        : failure->tookTheName
            ? QStringLiteral("The file there holds the ending, but the disk may not keep it.")
            : QStringLiteral("No file was made there.");
    ShowError(this, QStringLiteral("The ending could not be saved in this file:\n\n%1\n\n%2 %3 %4")
                        .arg(shownPath, failure->reason, unchanged, failure->step));
  }

  void FitTheResizedBox() {
    fillPending_ = false;
    FillTheWiderLabel();
    FillTheScreenWithDetails();
  }

  // QMessageBox may make the label wider than its text was broken for: for
  // wider buttons, or for the label's own size hint, which it takes once
  // the box has an informative text. The text is broken again for that
  // width, which the label keeps, as the new text would change its hint.
  void FillTheWiderLabel() {
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || label->width() <= brokenFor_) return;
    label->setFixedWidth(label->width());
    BreakTheTextFor(*label, label->width());
  }

  // The box, details open, takes four fifths of the screen's height,
  // leaving the rest for a title bar, a panel and a larger font; the
  // details take no less than QMessageBox's own pane where the box still
  // fits the screen with a title bar then, and no less than a few lines.
  void FillTheScreenWithDetails() {
    if (!details_ || !details_->isVisible()) return;
    constexpr int kLeastDetailsHeight = 100;
    const int fewestLines = details_->fontMetrics().lineSpacing() * 3 + 2 * details_->frameWidth();
    const int available = screen()->availableGeometry().height();
    const int besideDetails = frameGeometry().height() - details_->height();
    const int boxHeight =
        std::min(available - kTitleBar, std::max(available * 4 / 5, besideDetails + kLeastDetailsHeight));
    const int height = std::max(fewestLines, boxHeight - besideDetails);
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

  QString givenText_;
  int brokenFor_ = 0;  // the label's width that the text's places to break fill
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

QString WithoutPlacesToBreak(QString shown) { return shown.remove(kPlaceToBreak); }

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
