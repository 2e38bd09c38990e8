#pragma once
// What the command line asks of the program. Read before any window exists,
// after GTK has taken its own options out, so that --help and --version
// answer without a display.

#include <string>
#include <vector>

namespace tavikon {

enum class TStartRequest {
  Run,            // start the window; StartUrl opens after the first scan when set
  Help,           // the help, on standard output
  Version,        // the version, on standard output
  UnknownOption,  // Problem, then the help, on standard error
  BadArgument     // Problem on standard error
};

struct TCommandLine {
  TStartRequest Request = TStartRequest::Run;
  // A web address (http or https) to show instead of the list; empty for none.
  std::string StartUrl;
  // For UnknownOption and BadArgument: one line that says what is wrong.
  std::string Problem;
};

// Reads the arguments that follow the program's name. The one operand may
// only be a web address (IsWebAddress): the window opens it as the program's
// own navigation, so anything else (a command link, a file, "about:") is
// refused here. "--" ends the options.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tavikon
