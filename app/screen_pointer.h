// The screen-wide mouse pointer: the default one, or the hourglass while the
// upgrade works.
//
// Qt keeps override cursors on a stack; the pointer here is a single value,
// so setting it clears the stack before pushing the hourglass.
#pragma once

namespace vx::app {

enum class ScreenPointer { Default, Hourglass };

void SetScreenPointer(ScreenPointer pointer);
ScreenPointer CurrentScreenPointer();

}  // namespace vx::app
