// The help window.
#include "app/help_form.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "app/help_menu.h"
#include "app/links.h"

namespace vx::app {

Help::Help(QWidget* parent)
    : Form(parent, "Help", QStringLiteral("Help"), 6930, 4305, {.face = Face::Tahoma, .bold = true}) {
  SetBackground(kWhite);

  auto* command1 = Place(new QPushButton(QStringLiteral("youtube Video Help"), client()), "Command1",
                         TwipsRect(2378, 3600, 2175, 375));
  connect(command1, &QPushButton::clicked, this, &Help::Command1_Click);

  helpLabel_ = Place(new QPlainTextEdit(QStringLiteral("Text1"), client()), "HelpLabel",
                     TwipsRect(120, 150, 6705, 3255));
  SetBackgroundColor(*helpLabel_, kWhite);
  SetTextColor(*helpLabel_, 0x00000000);
  helpLabel_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  helpLabel_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* lblSearch = new LinkLabel(client());
  PlaceLabel(lblSearch, "lblSearch", TwipsRect(2160, 4020, 2730, 225),
             QStringLiteral("Search youtube for other Videos"));
  SetTextColor(*lblSearch, kBlue);
  connect(lblSearch, &LinkLabel::clicked, this, &Help::lblSearch_Click);

  connect(AddMenu("MNU_Exit", QStringLiteral("&Exit")), &QAction::triggered, this, &Help::MNU_Exit_Click);
}

void Help::ShowFor(QWidget* opener, const QString& text) {
  Help& help = Instance(opener);
  help.SetHelpText(text);
  help.ShowModal();
}

void Help::SetHelpText(const QString& text) { helpLabel_->setPlainText(text); }

void Help::Command1_Click() { HelpMenu::Instance(this).ShowModal(); }

void Help::lblSearch_Click() { OpenVideo(Video::EasyInvoicing); }

void Help::MNU_Exit_Click() { close(); }

}  // namespace vx::app
