// InitVX: the upgrade window. "Upgrade Database" runs the upgrade driver;
// however the window closes, the start window then reports and ends.
#pragma once

#include "app/form.h"

namespace vx::app {

class InitVX : public Form, public SingleWindow<InitVX> {
  Q_OBJECT
 private:
  friend class SingleWindow<InitVX>;
  explicit InitVX(QWidget* parent);

  void BTN_OK_Click();
  void MNU_Exit_Click();
  void MNU_Help_Click();
  void Activated() override;  // Form_Activate
};

}  // namespace vx::app
