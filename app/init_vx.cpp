// The upgrade window.
#include "app/init_vx.h"

#include <QPushButton>

#include "app/help_form.h"
#include "app/screen_pointer.h"
#include "app/upgrade_driver.h"

namespace vx::app {

InitVX::InitVX(QWidget* parent)
    : Form(parent, "InitVX", QStringLiteral("Vantorix / Upgrade Database"), 5070, 2160,
           {.face = Face::System, .points = 9.75, .bold = true}) {
  SetBackground(0x00FFFF80);
  const QFont sansBold = MakeFont({.face = Face::MsSansSerif, .points = 8.25, .bold = true});

  auto* btnOk = Place(new QPushButton(QStringLiteral("Upgrade Database"), client()), "BTN_OK",
                      TwipsRect(1170, 1590, 2415, 360));
  btnOk->setFont(sansBold);
  connect(btnOk, &QPushButton::clicked, this, &InitVX::BTN_OK_Click);

  auto* label1 = PlaceLabel(new QLabel(client()), "Label1", TwipsRect(1800, 1125, 1215, 225),
                            QStringLiteral("Version 8 ++"));
  SetBackgroundColor(*label1, kWhite);
  label1->setFont(sansBold);

  auto* lab2 = PlaceLabel(new QLabel(client()), "LAB_2", TwipsRect(990, 720, 2775, 255),
                          QStringLiteral("Vantorix  Upgrade"));
  SetBackgroundColor(*lab2, 0x0080FFFF);
  lab2->setFont(MakeFont({.face = Face::System, .points = 9.75, .bold = true, .italic = true}));

  auto* lab1 =
      PlaceLabel(new QLabel(client()), "LAB_1", TwipsRect(60, 240, 4965, 390), QStringLiteral("Marlowby"));
  SetBackgroundColor(*lab1, 0x00E0FFFF);
  lab1->setFont(MakeFont({.face = Face::MsSansSerif, .points = 12, .bold = true, .italic = true}));

  for (QLabel* centred : {label1, lab2, lab1}) centred->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  connect(AddMenu("MNU_Exit", QStringLiteral("&Exit")), &QAction::triggered, this, &InitVX::MNU_Exit_Click);
  connect(AddMenu("MNU_Help", QStringLiteral("&Help")), &QAction::triggered, this, &InitVX::MNU_Help_Click);
}

void InitVX::BTN_OK_Click() { RunUpgradeDriver(*this); }

void InitVX::MNU_Exit_Click() { close(); }

void InitVX::MNU_Help_Click() { Help::ShowFor(this, kUpgradeHelpText); }

void InitVX::Activated() { SetScreenPointer(ScreenPointer::Default); }

}  // namespace vx::app
