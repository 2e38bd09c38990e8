#pragma once
// A page's video (or any element a page asks for) filling the screen: the
// browser covers the whole monitor the skin lies on, in the skin's place;
// when the page leaves fullscreen (Esc, the player's button, the page's own
// exitFullscreen(), a navigation, the page's process ending) the browser goes
// back into the skin, which comes back at the place it had, at its own size.
// The page is the same one throughout, so it stays where it was scrolled.
// While the browser covers the screen the skin takes no presses, drags or
// keys.

namespace tavikon {

struct TScreenPoint {
  int X = 0;
  int Y = 0;
};

// The windows on screen, implemented by the GTK layer; tests record.
class IFullscreenStage {
 public:
  virtual ~IFullscreenStage() = default;
  // The skin's top-left corner on the screen.
  virtual TScreenPoint SkinOrigin() const = 0;
  // Lets the browser cover the monitor the skin lies on, in the skin's
  // place.
  virtual void CoverMonitor() = 0;
  // Puts the browser back into the skin and shows the skin with its
  // top-left corner at origin.
  virtual void BackIntoSkin(TScreenPoint origin) = 0;
};

class TVideoFullscreen {
 public:
  explicit TVideoFullscreen(IFullscreenStage& stage) : FStage(stage) {}

  // The page asked for fullscreen. Asked again while the browser covers the
  // screen, nothing changes: the skin's place is the one it had before.
  void Enter();
  // The page left fullscreen; nothing when it was not in it.
  void Leave();

  bool Active() const { return FActive; }
  // Whether presses and keys on the skin count.
  bool SkinTakesInput() const { return !FActive; }

 private:
  IFullscreenStage& FStage;
  bool FActive = false;
  TScreenPoint FSkinOrigin;
};

}  // namespace tavikon
