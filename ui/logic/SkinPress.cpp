/*
 * Turns mouse presses on the skin into window calls and program commands. The press point picks a
 * hot spot, and Act runs its action, either at once or as the continuation of a window drag.
 */
#include "ui/logic/SkinPress.h"

namespace tavikon {

TSkinPress::TSkinPress(ISkinWindow& window, ICommandTarget& commands) : FWindow(window), FCommands(commands) {}

void TSkinPress::Image1MouseDown(TMouseButton button, int x, int y) {
  // Looked up before the drag and captured by value, so the spot stays the one pressed however far
  // the window moves. The continuation also holds this object, which has to outlive the drag.
  THotSpot spot = HotSpotAt(x, y);
  if (button == TMouseButton::Left) {
    FWindow.BeginMoveDrag([this, spot] { Act(spot); });
  } else {
    Act(spot);
  }
}

void TSkinPress::Image1MouseUp(TMouseButton button) {
  if (button == TMouseButton::Right) FWindow.PopupMenuAtPointer();
}

void TSkinPress::Act(THotSpot spot) {
  switch (spot) {
    case THotSpot::None: break;
    case THotSpot::Forum: FCommands.OpenForum(); break;
    case THotSpot::Refresh: FCommands.RefreshList(); break;
    case THotSpot::Minimize: FWindow.Minimize(); break;
    case THotSpot::Close: FWindow.Close(); break;
  }
}

}  // namespace tavikon
