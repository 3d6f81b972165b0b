// The frame that every window of the utility shares.
//
// A window is a dialog with a client area of fixed size, an optional menu bar
// above it, and controls placed at fixed spots. Places come in twips, 15 to a
// pixel, and colours as 0x00BBGGRR, the way the layouts were first drawn.
// Each window class exists at most once: SingleWindow creates it on first use
// and forgets it when it is destroyed, which closing it does.
#pragma once

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QRect>

class QMenuBar;

namespace vx::app {

constexpr int kTwipsPerPixel = 15;
constexpr int TwipsToPixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }
QRect TwipsRect(int left, int top, int width, int height);

// A colour written as 0x00BBGGRR: blue, green, red.
QColor BgrColor(unsigned bgr);
inline constexpr unsigned kWhite = 0x00FFFFFF;
inline constexpr unsigned kBlue = 0x00FF0000;

// The faces the layouts name, mapped to the nearest fonts a Debian system has.
enum class Face { MsSansSerif, System, Tahoma, Courier };
struct FontStyle {
  Face face = Face::MsSansSerif;
  double points = 8.25;
  bool bold = false;
  bool italic = false;
};
QFont MakeFont(const FontStyle& style);

// A label that reports a click, for the help links.
class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class Form : public QDialog {
  Q_OBJECT
 public:
  // `name` is the window's object name; the client area is given in twips and
  // gets `font`; the menu bar sits above it in the desktop's menu font.
  Form(QWidget* parent, const char* name, const QString& caption, int clientWidth, int clientHeight,
       const FontStyle& font);

  QWidget* client() const { return client_; }

  // Shows the window modally and returns once it has closed; the window no
  // longer exists then.
  void ShowModal();

 protected:
  QAction* AddMenu(const char* name, const QString& text);
  void SetBackground(unsigned bgr);

  template <typename Widget>
  Widget* Place(Widget* widget, const char* name, const QRect& place) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
  }
  // A label in the client area: word-wrapped within its place, top-aligned.
  QLabel* PlaceLabel(QLabel* label, const char* name, const QRect& place, const QString& text);

  // The window became the active one.
  virtual void Activated() {}

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* client_;
  QMenuBar* menuBar_ = nullptr;
};

void SetBackgroundColor(QWidget& widget, unsigned bgr);
void SetTextColor(QWidget& widget, unsigned bgr);

// The one instance of a window class: created on first use, gone once closed.
// `parent`, the window it shows over, counts only when the window is created.
template <typename Window>
class SingleWindow {
 public:
  static Window& Instance(QWidget* parent = nullptr) {
    if (!instance_) instance_ = new Window(parent);
    return *instance_;
  }
  static Window* Existing() { return instance_.data(); }

 private:
  static inline QPointer<Window> instance_;
};

}  // namespace vx::app
