// Version: the list of versions to upgrade from. Its one entry, "From any
// Version", shows unchosen and is taken when clicked (or chosen with Enter),
// never when the list merely gets the focus; closing the window otherwise
// takes nothing.
#pragma once

#include "app/form.h"

class QListWidget;
class QListWidgetItem;

namespace vx::app {

class Version : public Form, public SingleWindow<Version> {
  Q_OBJECT
 private:
  friend class SingleWindow<Version>;
  explicit Version(QWidget* parent);

  void Form_Load();
  void List1_Click(QListWidgetItem* item);
  void keyPressEvent(QKeyEvent* event) override;

  QListWidget* list1_;
  bool taken_ = false;
};

}  // namespace vx::app
