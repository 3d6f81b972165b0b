// vx-app-screens: draws each window offscreen into FOLDER/<window>.png, with
// a plain title strip on top that shows the caption, for checking the
// layouts by eye.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPlainTextEdit>

#include <functional>
#include <iostream>

#include "app/help_form.h"
#include "app/help_menu.h"
#include "app/init_vx.h"
#include "app/program.h"
#include "app/start_vx.h"
#include "app/version_form.h"

namespace {

using vx::app::Form;

QImage WithTitleStrip(Form& window) {
  const QPixmap content = window.grab();
  constexpr int kStrip = 22;
  QImage image(content.width(), content.height() + kStrip, QImage::Format_ARGB32);
  image.fill(QColor(0x00, 0x00, 0x80));
  QPainter painter(&image);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(6, 0, content.width() - 6, kStrip), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawPixmap(0, kStrip, content);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: vx-app-screens FOLDER\n";
    return 2;
  }
  vx::app::SetApplicationIdentity();
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const std::pair<const char*, std::function<Form&()>> windows[] = {
      {"StartVx", []() -> Form& { return vx::app::StartVx::Instance(); }},
      {"InitVX", []() -> Form& { return vx::app::InitVX::Instance(); }},
      {"Version", []() -> Form& { return vx::app::Version::Instance(); }},
      {"Help",
       []() -> Form& {
         auto& help = vx::app::Help::Instance();
         help.SetHelpText(vx::app::kStartHelpText);
         return help;
       }},
      {"HelpMenu", []() -> Form& { return vx::app::HelpMenu::Instance(); }},
  };
  for (const auto& [name, create] : windows) {
    Form& window = create();
    window.show();
    QApplication::processEvents();
    const QString file = folder.filePath(QString::fromLatin1(name) + ".png");
    if (!WithTitleStrip(window).save(file)) {
      std::cerr << "vx-app-screens: cannot write " << file.toStdString() << "\n";
      return 1;
    }
    window.close();
  }
  return 0;
}
