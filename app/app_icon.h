// The application's own 32 x 32 icon, drawn in code: a database drum with an
// upward arrow, for the start window's picture box and the window icons.
#pragma once

#include <QPixmap>

namespace vx::app {

QPixmap ApplicationIcon();

}  // namespace vx::app
