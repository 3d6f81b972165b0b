// The screen-wide pointer as one value over Qt's override-cursor stack.
#include "app/screen_pointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace vx::app {

void SetScreenPointer(ScreenPointer pointer) {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  if (pointer == ScreenPointer::Hourglass) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

ScreenPointer CurrentScreenPointer() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::WaitCursor ? ScreenPointer::Hourglass : ScreenPointer::Default;
}

}  // namespace vx::app
