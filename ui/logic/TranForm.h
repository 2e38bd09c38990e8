#pragma once
// Makes the window of its owner translucent and sets its constant opacity.

namespace tavikon {

// A window whose opacity can change. The GTK layer gives it an RGBA visual
// (the opacity shows under a compositor); tests record the calls.
class ILayeredWindow {
 public:
  virtual ~ILayeredWindow() = default;
  // Makes the window able to show an opacity; it must not be re-created
  // afterwards.
  virtual void MakeLayered() = 0;
  // 0 is fully transparent, 255 opaque.
  virtual void SetOpacity(unsigned char alpha) = 0;
};

class TTranForm {
 public:
  // Makes `owner` layered at once and starts at 255 without applying it:
  // the owner assigns AlphaValue before it is shown.
  explicit TTranForm(ILayeredWindow& owner);

  int AlphaValue() const { return FAlphaValue; }
  // Values outside 0 to 255 are ignored. Each accepted value is applied,
  // also when it equals the current one.
  void SetAlphaValue(int value);

 private:
  void ApplyAlpha();

  int FAlphaValue = 255;
  ILayeredWindow& FOwner;
};

}  // namespace tavikon
