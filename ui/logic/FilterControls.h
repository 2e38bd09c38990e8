#pragma once
// The hidden filter controls of the main window (CheckBox1, extEdit,
// CheckBox2, SizeEdit, CheckBox3) and the check mark of the "all files"
// type item: they hold the scan's settings for the life of the process.

#include "cache/ScanFilter.h"
#include "ui/logic/TypeMenu.h"

namespace tavikon {

class IFilterControls : public ITypeMenuControls {
 public:
  // The settings as the controls hold them now; each scan reads them anew,
  // so the controls are the only place the type choice lives.
  virtual TFilterSettings FilterSettings() const = 0;
};

}  // namespace tavikon
