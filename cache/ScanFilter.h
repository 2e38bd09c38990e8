#pragma once
// The settings of the scan's filter, with the values the program starts
// with. Only the file-type menu changes them while the program runs.

#include <string>

namespace tavikon {

struct TFilterSettings {
  bool TypeFilterOn = true;         // CheckBox1
  std::string Extension = "flv";    // extEdit, without the dot
  bool AllTypes = false;            // the check mark of the "all files" type item (DS5)
  bool SizeFilterOn = false;        // CheckBox2
  std::string MinimumSizeKb = "50"; // SizeEdit, in thousands of bytes
  bool YouTubeFilterOn = true;      // CheckBox3
};

}  // namespace tavikon
