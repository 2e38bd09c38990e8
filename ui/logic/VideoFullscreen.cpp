/*
 * Switches the browser between the skin and the whole monitor, remembering the skin's corner in
 * between.
 */
#include "ui/logic/VideoFullscreen.h"

namespace tavikon {

void TVideoFullscreen::Enter() {
  if (FActive) return;
  // Read before CoverMonitor puts the browser in the skin's place.
  FSkinOrigin = FStage.SkinOrigin();
  FActive = true;
  FStage.CoverMonitor();
}

void TVideoFullscreen::Leave() {
  if (!FActive) return;
  FActive = false;
  FStage.BackIntoSkin(FSkinOrigin);
}

}  // namespace tavikon
