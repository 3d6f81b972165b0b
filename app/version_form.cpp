// The version window.
#include "app/version_form.h"

#include <QListWidget>

#include "app/upgrade_driver.h"

namespace vx::app {

Version::Version(QWidget* parent)
    : Form(parent, "Version", QStringLiteral("Version"), 3510, 2550, {}),
      list1_(Place(new QListWidget(client()), "List1", TwipsRect(0, 0, 3495, 2565))) {
  connect(list1_, &QListWidget::itemClicked, this, &Version::List1_Click);
  connect(list1_, &QListWidget::itemActivated, this, &Version::List1_Click);
  Form_Load();
}

void Version::Form_Load() { list1_->addItem(kStartVersion); }

// A click may also arrive as an activation; only the first one counts.
void Version::List1_Click(QListWidgetItem* item) {
  if (taken_ || !item) return;
  taken_ = true;
  SelectedVersion() = item->text();
  close();
}

}  // namespace vx::app
