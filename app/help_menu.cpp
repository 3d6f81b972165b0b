// The video help menu. Each link opens its video and leaves the window open.
#include "app/help_menu.h"

#include <QPushButton>

#include "app/links.h"

namespace vx::app {
namespace {

struct VideoLink {
  const char* name;
  const char* caption;
  QRect place;
  Video video;
};

}  // namespace

HelpMenu::HelpMenu(QWidget* parent)
    : Form(parent, "HelpMenu", QStringLiteral("Video Help Menu"), 6000, 2910, {}) {
  auto* cmdCancel = Place(new QPushButton(QStringLiteral("Cancel"), client()), "cmdCancel",
                          TwipsRect(2340, 2340, 1335, 375));
  connect(cmdCancel, &QPushButton::clicked, this, &HelpMenu::cmdCancel_Click);

  const VideoLink links[] = {
      {"Label3", "4. The Purchases Cash Book", TwipsRect(150, 1620, 2595, 240), Video::PurchasesCashBook},
      {"Label2", "3. Motor Mechanic Invoice", TwipsRect(150, 1200, 2310, 240), Video::MechanicInvoice},
      {"Label1", "2. Motor Mechanic Easy Invoicing", TwipsRect(150, 780, 2970, 240), Video::EasyInvoicing},
      {"lblUsingTheDemoDatabase", "1. Using the Demo Database", TwipsRect(150, 360, 2580, 240),
       Video::UsingTheDemoDatabase},
  };
  for (const VideoLink& link : links) {
    auto* label = new LinkLabel(client());
    PlaceLabel(label, link.name, link.place, QString::fromLatin1(link.caption));
    label->setFont(MakeFont({.face = Face::MsSansSerif, .points = 9.75}));
    SetTextColor(*label, kBlue);
    label->setCursor(Qt::PointingHandCursor);
    const Video video = link.video;
    connect(label, &LinkLabel::clicked, this, [video] { OpenVideo(video); });
  }

  connect(AddMenu("MNU_Exit", QStringLiteral("&Exit")), &QAction::triggered, this, &HelpMenu::MNU_Exit_Click);
}

void HelpMenu::cmdCancel_Click() { close(); }

void HelpMenu::MNU_Exit_Click() { close(); }

}  // namespace vx::app
