#pragma once
// The small window services the logic uses besides the browser. The GTK
// layer implements them; tests replace them with recording fakes. Texts are
// UTF-8.

#include <cstdint>
#include <string>

namespace tavikon {

// The application title: the main window's title, which the taskbar shows.
class ITitle {
 public:
  virtual ~ITitle() = default;
  virtual void SetTitle(const std::string& textUtf8) = 0;
};

enum class TAnswer { Yes, No };

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // A modal box with one OK button showing an error's own text.
  virtual void ShowError(const std::string& textUtf8) = 0;
  // A modal message box with an OK button.
  virtual void ShowMessage(const std::string& textUtf8) = 0;
  // A modal question answered Yes or No.
  virtual TAnswer AskYesNo(const std::string& captionUtf8, const std::string& textUtf8) = 0;
};

class IProgressBar {
 public:
  virtual ~IProgressBar() = default;
  virtual void SetRange(int64_t min, int64_t max) = 0;
  virtual void SetPosition(int64_t position) = 0;
  // For sizes the bar cannot show as figures: keep it moving instead.
  virtual void Pulse() = 0;
};

}  // namespace tavikon
