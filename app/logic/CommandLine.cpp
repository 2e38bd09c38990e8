/*
 * Reads the arguments once, left to right: the first option other than "--" settles the request at
 * once, while operands are only gathered and judged after the loop. Nothing is printed here; a
 * refusal goes back to the caller as text in Problem.
 */
#include "app/logic/CommandLine.h"

#include "platform/WebAddress.h"

namespace tavikon {
namespace {

TCommandLine Asking(TStartRequest request, std::string problem = {}) {
  TCommandLine line;
  line.Request = request;
  line.Problem = std::move(problem);
  return line;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine line;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // An empty argument counts as an operand, and testing for it first keeps argument[0]
    // meaningful. A lone "-" is taken for an option.
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      return Asking(TStartRequest::Help);
    } else if (argument == "--version") {
      return Asking(TStartRequest::Version);
    } else {
      return Asking(TStartRequest::UnknownOption, "tavikon: unknown option '" + argument + "'");
    }
  }
  if (operands.size() > 1)
    return Asking(TStartRequest::BadArgument, "tavikon: one web address at most, not " +
                                                   std::to_string(operands.size()) + " arguments");
  if (operands.size() == 1) {
    if (!IsWebAddress(operands[0]))
      return Asking(TStartRequest::BadArgument,
                     "tavikon: '" + operands[0] +
                         "' is not a web address; only http:// and https:// addresses can be opened");
    // StartUrl is set only past the check, so a filled one has passed IsWebAddress.
    line.StartUrl = operands[0];
  }
  return line;
}

}  // namespace tavikon
