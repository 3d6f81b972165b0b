// The shared window frame: twips, colours, fonts, menus and modal showing.
#include "app/form.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vx::app {

QRect TwipsRect(int left, int top, int width, int height) {
  return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

QColor BgrColor(unsigned bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

namespace {

// Nearest first; fontconfig falls back further when none is installed.
QStringList FamiliesFor(Face face) {
  switch (face) {
    case Face::MsSansSerif:
      return {"Liberation Sans", "DejaVu Sans Condensed", "DejaVu Sans"};
    case Face::System:
      return {"DejaVu Sans", "Liberation Sans"};
    case Face::Tahoma:
      return {"DejaVu Sans Condensed", "DejaVu Sans"};
    case Face::Courier:
      return {"Liberation Mono", "DejaVu Sans Mono"};
  }
  return {};
}

}  // namespace

QFont MakeFont(const FontStyle& style) {
  QFont font;
  font.setFamilies(FamiliesFor(style.face));
  font.setStyleHint(style.face == Face::Courier ? QFont::TypeWriter : QFont::SansSerif);
  font.setPointSizeF(style.points);
  font.setBold(style.bold);
  font.setItalic(style.italic);
  return font;
}

void SetBackgroundColor(QWidget& widget, unsigned bgr) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, BgrColor(bgr));
  palette.setColor(QPalette::Base, BgrColor(bgr));
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

void SetTextColor(QWidget& widget, unsigned bgr) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, BgrColor(bgr));
  palette.setColor(QPalette::Text, BgrColor(bgr));
  widget.setPalette(palette);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

Form::Form(QWidget* parent, const char* name, const QString& caption, int clientWidth, int clientHeight,
           const FontStyle& font)
    : QDialog(parent), client_(new QWidget(this)) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(caption);
  setAttribute(Qt::WA_DeleteOnClose);

  // The layout's font is the client area's: the menu bar keeps the desktop's
  // menu font, so that the menus of every window look alike.
  client_->setObjectName(QStringLiteral("client"));
  client_->setFont(MakeFont(font));
  client_->setFixedSize(TwipsToPixels(clientWidth), TwipsToPixels(clientHeight));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(client_);
}

QAction* Form::AddMenu(const char* name, const QString& text) {
  if (!menuBar_) {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    layout()->setMenuBar(menuBar_);
  }
  QAction* action = menuBar_->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// The client area only: the menu bar keeps the system's colours.
void Form::SetBackground(unsigned bgr) { SetBackgroundColor(*client_, bgr); }

QLabel* Form::PlaceLabel(QLabel* label, const char* name, const QRect& place, const QString& text) {
  label->setText(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return Place(label, name, place);
}

void Form::ShowModal() { exec(); }

bool Form::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) Activated();
  return QDialog::event(event);
}

// Escape does not close a window: only its own controls, menus and close box do.
void Form::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vx::app
