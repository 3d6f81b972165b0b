// The version window.
#include "app/version_form.h"

#include <QKeyEvent>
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

// No entry is current until the operator picks one: the list would otherwise
// make its first entry current on focus and draw it as if chosen already.
void Version::Form_Load() {
  list1_->addItem(kStartVersion);
  list1_->setCurrentIndex({});
}

// Enter with no current entry takes the one entry, as a click would; with a
// current entry the list has taken it already.
void Version::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !list1_->currentItem() && list1_->count() == 1) {
    List1_Click(list1_->item(0));
    return;
  }
  Form::keyPressEvent(event);
}

// A click may also arrive as an activation; only the first one counts.
void Version::List1_Click(QListWidgetItem* item) {
  if (taken_ || !item) return;
  taken_ = true;
  SelectedVersion() = item->text();
  close();
}

}  // namespace vx::app
