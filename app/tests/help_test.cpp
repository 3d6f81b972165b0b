// The help windows: the text each opener puts in, the video menu over the
// help window, each link to its own address from the settings, links that
// leave their window open, and addresses that are not web addresses refused.
#include <QPlainTextEdit>

#include "app/help_form.h"
#include "app/help_menu.h"
#include "app/init_vx.h"
#include "app/links.h"
#include "app/start_vx.h"
#include "app/tests/app_test_support.h"

namespace vx::app::testing {
namespace {

const QString kStartText = QStringLiteral(
    "Click on 'OK' then select your database. This will upgrade your database for use with the latest "
    "version of Vantorix.");
const QString kUpgradeText = QStringLiteral(
    "Click create database then type in the database name for your company information (eg. company.MDB). "
    "Use the extension of DTA as quorvel display those database with that extension by default. Quorvel "
    "allows you to run multiple companies.");

// Reads the help text and the window beneath, then closes Help by its menu.
Answer ReadHelp(QString& text, QWidget*& beneath) {
  return [&text, &beneath](QWidget& window) {
    text = window.findChild<QPlainTextEdit*>("HelpLabel")->toPlainText();
    beneath = window.parentWidget();
    Trigger("MNU_Exit")(window);
  };
}

TEST_F(AppTest, EachHelpMenuShowsItsOwnTextAndReturnsUnchanged) {
  struct Opener {
    std::function<Form&()> window;
    QString text;
  };
  const Opener openers[] = {
      {[]() -> Form& { return StartVx::Instance(); }, kStartText},
      {[]() -> Form& { return InitVX::Instance(); }, kUpgradeText},
  };
  for (const Opener& opener : openers) {
    Form& window = opener.window();
    window.show();
    QString text;
    QWidget* beneath = nullptr;
    ModalScript script({ReadHelp(text, beneath)});
    Trigger("MNU_Help")(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(script.log(), QStringList({"Help"}));
    EXPECT_EQ(text, opener.text);
    EXPECT_EQ(beneath, &window);
    EXPECT_EQ(Help::Existing(), nullptr);
    EXPECT_TRUE(window.isVisible());
  }
  EXPECT_TRUE(SelectedVersion().isEmpty());
  EXPECT_EQ(UpgradeOutcome(), Outcome::NotUpgraded);
}

TEST_F(AppTest, TheVideoMenuOpensOverHelpAndCancelReturnsToIt) {
  Help& help = Help::Instance();
  help.show();
  QWidget* beneath = nullptr;
  ModalScript script({[&beneath](QWidget& menu) {
    beneath = menu.parentWidget();
    Click("cmdCancel")(menu);
  }});
  Click("Command1")(help);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_EQ(script.log(), QStringList({"HelpMenu"}));
  EXPECT_EQ(beneath, &help);
  EXPECT_EQ(HelpMenu::Existing(), nullptr);
  EXPECT_TRUE(help.isVisible());
}

void ClickLabel(QWidget& window, const char* name) {
  auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
  ASSERT_NE(label, nullptr) << name;
  QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
}

TEST_F(AppTest, EachLinkOpensItsAddressAndLeavesItsWindowOpen) {
  UseSettings([](QSettings& settings) {
    settings.setValue("HelpVideos/EasyInvoicing", "https://videos.example/easy");
    settings.setValue("HelpVideos/MechanicInvoice", "https://videos.example/invoice");
    settings.setValue("HelpVideos/PurchasesCashBook", "http://videos.example/cash-book");
    settings.setValue("HelpVideos/UsingTheDemoDatabase", "https://videos.example/demo");
  });
  UrlCatcher catcher;

  Help& help = Help::Instance();
  help.show();
  ClickLabel(help, "lblSearch");
  EXPECT_EQ(catcher.opened, QStringList({"https://videos.example/easy"}));
  EXPECT_TRUE(help.isVisible());

  catcher.opened.clear();
  HelpMenu& menu = HelpMenu::Instance(&help);
  menu.show();
  for (const char* label : {"lblUsingTheDemoDatabase", "Label1", "Label2", "Label3"}) ClickLabel(menu, label);
  EXPECT_EQ(catcher.opened,
            QStringList({"https://videos.example/demo", "https://videos.example/easy",
                         "https://videos.example/invoice", "http://videos.example/cash-book"}));
  EXPECT_TRUE(menu.isVisible());
  EXPECT_TRUE(help.isVisible());
}

TEST_F(AppTest, AnAddressThatIsNotAWebAddressIsNeverOpened) {
  const char* const refused[] = {
      "file:///etc/passwd",      "ftp://videos.example/a",
      "javascript:alert(1)",     "mailto:someone@example.com",
      "data:text/html,<b>x</b>", "/usr/bin/xterm",
      "videos.example/a",        "https://",
      "http:///no-host",         "",
  };
  UrlCatcher catcher;
  for (const char* address : refused) {
    UseSettings([address](QSettings& settings) { settings.setValue("HelpVideos/EasyInvoicing", address); });
    Help& help = Help::Instance();
    help.show();
    ClickLabel(help, "lblSearch");
    EXPECT_FALSE(IsWebAddress(QString::fromLatin1(address))) << address;
  }
  EXPECT_TRUE(catcher.opened.isEmpty()) << catcher.opened.join(", ").toStdString();

  for (const char* accepted :
       {"https://videos.example/a?q=1", "HTTP://videos.example", " https://videos.example/b "})
    EXPECT_TRUE(IsWebAddress(QString::fromLatin1(accepted))) << accepted;
}

TEST_F(AppTest, TheDefaultVideoAddressesAreWebAddresses) {
  for (const Video video :
       {Video::EasyInvoicing, Video::MechanicInvoice, Video::PurchasesCashBook, Video::UsingTheDemoDatabase})
    EXPECT_TRUE(IsWebAddress(CurrentSettings().VideoAddress(video)));
}

}  // namespace
}  // namespace vx::app::testing
