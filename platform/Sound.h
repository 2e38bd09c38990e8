#pragma once
// The system's sounds. The GTK layer rings the display's bell; tests record.

namespace tavikon {

class ISound {
 public:
  virtual ~ISound() = default;
  // The default beep: a save that ended, a name that is taken.
  virtual void Beep() = 0;
};

}  // namespace tavikon
