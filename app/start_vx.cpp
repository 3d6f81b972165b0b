// The start window.
#include "app/start_vx.h"

#include <QFile>
#include <QPushButton>

#include "app/app_icon.h"
#include "app/file_dialog.h"
#include "app/help_form.h"
#include "app/init_vx.h"
#include "app/messages.h"
#include "app/screen_pointer.h"
#include "app/upgrade_driver.h"
#include "database/upgrade_session.h"

namespace vx::app {

StartVx::StartVx(QWidget* parent)
    : Form(parent, "StartVx", QStringLiteral("Vantorix Ver 8 ++"), 4485, 3450,
           {.face = Face::MsSansSerif, .points = 8.25, .bold = true}) {
  SetBackground(kWhite);

  auto* icon = Place(new QLabel(client()), "Pic_ApplicationIcon", TwipsRect(60, 90, 480, 480));
  icon->setPixmap(ApplicationIcon());
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* cmdOk =
      Place(new QPushButton(QStringLiteral("OK"), client()), "cmdOk", TwipsRect(1530, 2910, 1455, 495));
  cmdOk->setFont(MakeFont({.face = Face::Courier, .points = 12, .bold = true}));
  connect(cmdOk, &QPushButton::clicked, this, &StartVx::cmdOk_Click);

  auto* label6 = PlaceLabel(new QLabel(client()), "Label6", TwipsRect(1590, 1770, 1515, 255),
                            QStringLiteral("marlowby.test"));
  SetTextColor(*label6, kBlue);
  PlaceLabel(new QLabel(client()), "Label1", TwipsRect(810, 720, 2835, 225), QStringLiteral("Marlowby"));
  auto* title = PlaceLabel(new QLabel(client()), "Lbl_RoruVidez", TwipsRect(600, 0, 3720, 420),
                           QStringLiteral("Vantorix Upgrade"));
  title->setFont(MakeFont({.face = Face::MsSansSerif, .points = 13.5, .bold = true}));
  auto* label5 = PlaceLabel(new QLabel(client()), "Label5", TwipsRect(180, 1440, 4395, 255),
                            QStringLiteral("Customisation work done. Phone 555 0147"));
  SetTextColor(*label5, kBlue);
  auto* label3 =
      PlaceLabel(new QLabel(client()), "Label3", TwipsRect(1890, 2550, 855, 255), QStringLiteral("Ver 8 ++"));
  SetBackgroundColor(*label3, kWhite);
  auto* label2 =
      PlaceLabel(new QLabel(client()), "Label2", TwipsRect(180, 1050, 4215, 255), QStringLiteral("Marlowby"));
  SetBackgroundColor(*label2, 0x00E0FFFF);
  label2->setFont(MakeFont({.face = Face::MsSansSerif, .points = 9.75, .bold = true}));
  auto* label4 =
      PlaceLabel(new QLabel(client()), "Label4", TwipsRect(2100, 480, 255, 255), QStringLiteral("By"));
  SetBackgroundColor(*label4, kWhite);

  connect(AddMenu("MNU_Exit", QStringLiteral("&Exit")), &QAction::triggered, this, &StartVx::MNU_Exit_Click);
  connect(AddMenu("MNU_Help", QStringLiteral("&Help")), &QAction::triggered, this, &StartVx::MNU_Help_Click);
}

// Cancel in the dialog ends here quietly and leaves the window open.
void StartVx::cmdOk_Click() {
  const std::optional<QString> chosen = AskForDatabaseFile(this);
  if (!chosen) return;
  DatabasePath() = QFile::encodeName(*chosen).toStdString();

  InitVX::Instance(this).ShowModal();
  // Back from the modal upgrade window, this window is the active one again;
  // the window system may tell so only later.
  Activated();

  switch (UpgradeOutcome()) {
    case Outcome::Upgraded: {
      ShowUpgradedEnding(*this);
      // Shown, what the upgrade broke of other programs' objects need not
      // wait in the file for the next run.
      ForgetOtherProgramsLostShown();
      break;
    }
    case Outcome::NotUpgraded:
      ShowMessage(this, kNotUpgradedMessage);
      break;
    case Outcome::OpenFailed:
    case Outcome::Stopped:
    case Outcome::Unfinished:
      break;  // the error has been shown
  }
  close();
}

void StartVx::MNU_Exit_Click() { close(); }

void StartVx::MNU_Help_Click() { Help::ShowFor(this, kStartHelpText); }

void StartVx::Activated() { SetScreenPointer(ScreenPointer::Default); }

}  // namespace vx::app
