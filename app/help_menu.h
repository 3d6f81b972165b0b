// HelpMenu: four links to help videos and a Cancel button.
#pragma once

#include "app/form.h"

namespace vx::app {

class HelpMenu : public Form, public SingleWindow<HelpMenu> {
  Q_OBJECT
 private:
  friend class SingleWindow<HelpMenu>;
  explicit HelpMenu(QWidget* parent);

  void cmdCancel_Click();
  void MNU_Exit_Click();
};

}  // namespace vx::app
