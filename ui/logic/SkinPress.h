#pragma once
// Presses on the skin picture: dragging the window, the hot spots and the
// popup menu.

#include "pages/CommandTarget.h"
#include "ui/logic/HotSpots.h"
#include "ui/logic/SkinWindow.h"

namespace tavikon {

enum class TMouseButton { Left, Middle, Right };

class TSkinPress {
 public:
  // `commands` rescans and opens the forum page; the window does the rest.
  TSkinPress(ISkinWindow& window, ICommandTarget& commands);

  // A button went down at (x, y) in client pixels. A left press first drags
  // the window; the hot spot under the press point (not the release point)
  // acts once the button is up. Other buttons act at once.
  void Image1MouseDown(TMouseButton button, int x, int y);
  // A button went up over the skin: the right button opens the popup menu.
  void Image1MouseUp(TMouseButton button);

 private:
  void Act(THotSpot spot);

  ISkinWindow& FWindow;
  ICommandTarget& FCommands;
};

}  // namespace tavikon
