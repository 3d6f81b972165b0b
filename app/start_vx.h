// StartVx: the start window. Its OK button asks for the company database and
// runs the upgrade window; once that has closed, it reports the outcome and
// closes, which ends the program.
#pragma once

#include "app/form.h"

namespace vx::app {

class StartVx : public Form, public SingleWindow<StartVx> {
  Q_OBJECT
 private:
  friend class SingleWindow<StartVx>;
  explicit StartVx(QWidget* parent);

  void cmdOk_Click();
  void MNU_Exit_Click();
  void MNU_Help_Click();
  void Activated() override;  // Form_Activate
};

}  // namespace vx::app
