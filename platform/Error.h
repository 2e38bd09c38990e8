#pragma once
// An error that ends an event handler and reaches the user as its own text
// (the application's standard error report: a message box). The text is
// UTF-8, ready to show.

#include <stdexcept>
#include <string>

namespace tavikon {

class TError : public std::runtime_error {
 public:
  explicit TError(const std::string& textUtf8) : std::runtime_error(textUtf8) {}
};

}  // namespace tavikon
