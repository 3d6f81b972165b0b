// What the widget tests share: a clean program state per test, a script that
// answers modal windows and message boxes as they appear, and a catcher for
// the addresses the program hands to the desktop.
//
// A road of the program runs inside one click (the start window's OK button
// waits in nested modal loops), so the script answers each modal window from
// a zero-delay timer once the window has shown, and logs what it saw.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/file_dialog.h"
#include "app/messages.h"
#include "app/screen_pointer.h"
#include "app/settings.h"
#include "app/upgrade_driver.h"
#include "database/upgrade_session.h"

// Readable failure output for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vx::app::testing {

// The screen the tests run on: 1366 x 768, or as VX_TEST_SCREEN gives it
// ("800x600").
QSize TestScreenSize();

// The database password the program starts with, kept before any test
// changes it.
const std::string& StartupPassword();

// Answers to modal windows.
using Answer = std::function<void(QWidget&)>;

inline Answer Click(const char* button) {
  return [button](QWidget& window) {
    auto* found = window.findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(found, nullptr) << button;
    found->click();
  };
}

inline Answer Trigger(const char* action) {
  return [action](QWidget& window) {
    auto* found = window.findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_NE(found, nullptr) << action;
    found->trigger();
  };
}

inline Answer CloseBox() {
  return [](QWidget& window) { window.close(); };
}

// Clicks the version list's one entry with the mouse.
inline Answer ClickEntry() {
  return [](QWidget& window) {
    auto* list = window.findChild<QListWidget*>(QStringLiteral("List1"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  };
}

inline Answer Press(QMessageBox::StandardButton which) {
  return [which](QWidget& window) {
    auto* box = qobject_cast<QMessageBox*>(&window);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(which), nullptr);
    box->button(which)->click();
  };
}

inline Answer Then(Answer first, Answer second) {
  return [first, second](QWidget& window) {
    first(window);
    second(window);
  };
}

// Logs each modal window as it shows ("InitVX", "question", "message: <text>",
// "error") and answers it with the next scripted answer. A window without an
// answer is logged as unexpected and closed, so a road never hangs.
class ModalScript : public QObject {
 public:
  explicit ModalScript(std::deque<Answer> answers = {}) : answers_(std::move(answers)) {
    qApp->installEventFilter(this);
  }
  ~ModalScript() override { qApp->removeEventFilter(this); }

  void Add(Answer answer) { answers_.push_back(std::move(answer)); }
  const QStringList& log() const { return log_; }
  // The full texts and titles of the message boxes, in order.
  const QStringList& messageTexts() const { return texts_; }
  const QStringList& messageTitles() const { return titles_; }
  // Their texts behind Show Details, empty where they have none.
  const QStringList& messageDetails() const { return details_; }
  const QList<QMessageBox::StandardButtons>& messageButtons() const { return buttons_; }
  bool AllAnswered() const { return answers_.empty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || !window->isModal()) return false;
    log_ << Describe(*window);
    Answer answer = CloseBox();
    if (answers_.empty()) {
      log_ << QStringLiteral("unexpected");
    } else {
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
    QPointer<QWidget> target = window;
    QTimer::singleShot(0, window, [target, answer] {
      if (target) answer(*target);
    });
    return false;
  }

 private:
  QString Describe(QWidget& window) {
    auto* box = qobject_cast<QMessageBox*>(&window);
    if (!box) return window.objectName();
    texts_ << WithoutPlacesToBreak(box->text());
    details_ << box->detailedText();
    titles_ << box->windowTitle();
    buttons_ << box->standardButtons();
    switch (box->icon()) {
      case QMessageBox::Question:
        return QStringLiteral("question");
      case QMessageBox::Critical:
        return QStringLiteral("error");
      default:
        return QStringLiteral("message: ") + box->text();
    }
  }

  std::deque<Answer> answers_;
  QStringList log_;
  QStringList texts_;
  QStringList details_;
  QStringList titles_;
  QList<QMessageBox::StandardButtons> buttons_;
};

// Catches every address handed to QDesktopServices, whatever its scheme.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  UrlCatcher() {
    for (const char* scheme : kSchemes)
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
  }
  ~UrlCatcher() override {
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QStringList opened;

 public slots:
  void Open(const QUrl& url) { opened << url.toString(); }

 private:
  static constexpr const char* kSchemes[] = {"http", "https", "file", "ftp", "mailto", "javascript", "data"};
};

// Each test starts as a new program would: no windows, nothing chosen, the
// settings file in a folder of its own (empty unless the test writes one),
// the real steps, the default pointer.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the settings file and applies it, as a program start does.
  void UseSettings(const std::function<void(QSettings&)>& write);
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

// While it lives, files may not grow past `bytes`. SIGXFSZ keeps the
// disposition that the program's start-up gives it (PrepareTheProcess, which
// the tests' start runs too), so a write past the limit fails with EFBIG
// only because the program itself made it so.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    rlimit lowered = before_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &before_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
};

// An older time-keeping header at `company`, and objects of other programs
// around it that its rebuild breaks: a unique index, the trigger
// `clockInTrigger` on another table, and a view with an INSTEAD OF trigger.
void BuildCompanyWithOtherProgramsObjects(const QString& company,
                                          const std::string& clockInTrigger = "ClockIn_Log");

// Closes and deletes whatever windows a test left open.
void CloseAllWindows();

// Runs the road from the start window's OK button; the dialog answers `file`.
void RunRoad(const std::optional<QString>& file, ModalScript& script);

// The file's bytes; empty where it cannot be read.
QByteArray ReadBytes(const QString& path);

}  // namespace vx::app::testing
