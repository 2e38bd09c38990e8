/*
 * Makes the owner layered once, on construction, then passes on each opacity in range and
 * remembers it.
 */
#include "ui/logic/TranForm.h"

namespace tavikon {

TTranForm::TTranForm(ILayeredWindow& owner) : FOwner(owner) { FOwner.MakeLayered(); }

void TTranForm::SetAlphaValue(int value) {
  // Tested before the cast to unsigned char, which would turn 256 into 0.
  if (value < 0 || value > 255) return;
  FAlphaValue = value;
  ApplyAlpha();
}

void TTranForm::ApplyAlpha() { FOwner.SetOpacity(static_cast<unsigned char>(FAlphaValue)); }

}  // namespace tavikon
