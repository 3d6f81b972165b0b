// Help: a short help text chosen by the window that opens it, a button to the
// video help menu and a link that searches the video site.
#pragma once

#include "app/form.h"

class QPlainTextEdit;

namespace vx::app {

inline const QString kStartHelpText = QStringLiteral(
    "Click on 'OK' then select your database. This will upgrade your database for use with the "
    "latest version of Vantorix.");
inline const QString kUpgradeHelpText = QStringLiteral(
    "Click create database then type in the database name for your company information (eg. "
    "company.MDB). Use the extension of DTA as quorvel display those database with that extension "
    "by default. Quorvel allows you to run multiple companies.");

class Help : public Form, public SingleWindow<Help> {
  Q_OBJECT
 public:
  // What the Help menus do: fills the window with `text` and shows it
  // modally over `opener`.
  static void ShowFor(QWidget* opener, const QString& text);

  void SetHelpText(const QString& text);

 private:
  friend class SingleWindow<Help>;
  explicit Help(QWidget* parent);

  void Command1_Click();
  void lblSearch_Click();
  void MNU_Exit_Click();

  QPlainTextEdit* helpLabel_;
};

}  // namespace vx::app
