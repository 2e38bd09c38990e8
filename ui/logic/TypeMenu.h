#pragma once
// The popup menu of the skin: rescan, and the choice of the file type that
// the scan lists. The GTK layer builds its menu from PopupMenuItems() and
// sends each activation to Click.

#include <string>
#include <vector>

#include "pages/CommandTarget.h"

namespace tavikon {

enum class TMenuItemId { N1, N2, DS1, DS2, DS3, DS4, DS6, DS7, DS8, DS9, DS5 };

struct TMenuItem {
  TMenuItemId Id;
  std::string Name;       // the item's control name, "N1", "DS4"
  std::string Caption;    // GB18030; "&" marks the access key
  std::string Extension;  // for the type items: the extension(s) they list, ";" between; empty for N1 and N2
  bool IsTypeItem() const { return !Extension.empty(); }
};

// Display order: N1, N2, then the type items, which lie in N2's submenu
// (DS6, DS7, DS8 and DS9 before DS5, "all files", which stays last). DS9,
// every video type, is the one checked as the program starts.
const std::vector<TMenuItem>& PopupMenuItems();

// The controls a type choice changes: the check marks of the type items and
// the text of the hidden edit extEdit. They hold the choice; the scan reads
// it back from them.
class ITypeMenuControls {
 public:
  virtual ~ITypeMenuControls() = default;
  virtual void SetChecked(TMenuItemId id, bool checked) = 0;
  virtual void SetExtEditText(const std::string& textGb18030) = 0;
};

class TTypeMenu {
 public:
  TTypeMenu(ITypeMenuControls& controls, ICommandTarget& commands);

  // An item was chosen. N1 rescans; a type item clears the marks of the
  // others, checks itself, sets extEdit and then clicks N1, so it
  // rescans even when it was checked already; N2 only opens its submenu.
  void Click(TMenuItemId id);

 private:
  ITypeMenuControls& FControls;
  ICommandTarget& FCommands;
};

}  // namespace tavikon
