#pragma once
// The popup menu of the skin: rescan, and the choice of the file type that
// the scan lists. The GTK layer builds its menu from PopupMenuItems(), sends
// each activation to Click and shows the check marks Checked reports.

#include <string>
#include <vector>

#include "cache/ScanFilter.h"
#include "pages/CommandTarget.h"

namespace tavikon {

enum class TMenuItemId { N1, N2, DS1, DS2, DS3, DS4, DS6, DS5 };

struct TMenuItem {
  TMenuItemId Id;
  std::string Name;       // the item's control name, "N1", "DS4"
  std::string Caption;    // GBK; "&" marks the access key
  std::string Extension;  // for the six type items: the extension they list; empty for N1 and N2
  bool IsTypeItem() const { return !Extension.empty(); }
};

// Display order: N1, N2, then the six type items, which lie in N2's submenu
// (DS6 before DS5).
const std::vector<TMenuItem>& PopupMenuItems();

class TTypeMenu {
 public:
  // `filter` holds the scan's settings, of which the type choice changes the
  // extension and the "all files" mark. DS1 ("flv") is checked at start.
  TTypeMenu(TFilterSettings& filter, ICommandTarget& commands);

  // An item was chosen. N1 rescans; a type item checks itself alone, sets the
  // filter and then rescans, even when it was checked already; N2 only opens
  // its submenu.
  void Click(TMenuItemId id);
  // Exactly one type item is checked at any time.
  bool Checked(TMenuItemId id) const { return id == FCheckedType; }

 private:
  TFilterSettings& FFilter;
  ICommandTarget& FCommands;
  TMenuItemId FCheckedType = TMenuItemId::DS1;
};

}  // namespace tavikon
