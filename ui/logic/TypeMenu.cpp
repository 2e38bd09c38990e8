/*
 * Holds the popup menu's items and carries out a click on one of them. A type choice is written to
 * the controls and then ends as a click on N1, so both kinds of click reach the same RefreshList
 * call. Nothing about the choice is stored here.
 */
#include "ui/logic/TypeMenu.h"

#include "cache/ScanFilter.h"
#include "platform/Gb18030.h"

namespace tavikon {

const std::vector<TMenuItem>& PopupMenuItems() {
  // Built on the first call and kept until the program ends, so pointers to its items, such as the
  // one Click takes, stay valid.
  static const std::vector<TMenuItem> items{
      {TMenuItemId::N1, "N1", Gb18030("刷新视频(&F)"), ""},
      {TMenuItemId::N2, "N2", Gb18030("下载类型(&T)"), ""},
      {TMenuItemId::DS1, "DS1", Gb18030("FLV视频文件"), "flv"},
      {TMenuItemId::DS2, "DS2", Gb18030("Flash文件"), "swf"},
      {TMenuItemId::DS3, "DS3", Gb18030("WMA音频文件"), "wma"},
      {TMenuItemId::DS4, "DS4", Gb18030("MP3音频文件"), "mp3"},
      {TMenuItemId::DS6, "DS6", Gb18030("WMV视频文件"), "wmv"},
      {TMenuItemId::DS7, "DS7", Gb18030("MP4视频文件"), "mp4"},
      {TMenuItemId::DS8, "DS8", Gb18030("WebM视频文件"), "webm"},
      {TMenuItemId::DS9, "DS9", Gb18030("全部视频文件"), kAllVideoExtensions},
      {TMenuItemId::DS5, "DS5", Gb18030("全部文件"), "*"},
  };
  return items;
}

TTypeMenu::TTypeMenu(ITypeMenuControls& controls, ICommandTarget& commands)
    : FControls(controls), FCommands(commands) {}

void TTypeMenu::Click(TMenuItemId id) {
  if (id == TMenuItemId::N1) {
    FCommands.RefreshList();
    return;
  }
  const TMenuItem* chosen = nullptr;
  for (const TMenuItem& item : PopupMenuItems()) {
    // N2 has an empty extension, so it is never chosen and the click ends below without touching a
    // mark.
    if (item.Id == id && item.IsTypeItem()) chosen = &item;
  }
  if (chosen == nullptr) return;
  // The menu does not keep its marks itself: exactly one stays checked.
  for (const TMenuItem& item : PopupMenuItems()) {
    if (item.IsTypeItem() && item.Id != id) FControls.SetChecked(item.Id, false);
  }
  FControls.SetChecked(id, true);
  FControls.SetExtEditText(chosen->Extension);
  // Comes last because the scan reads the type back from the controls set just above.
  Click(TMenuItemId::N1);
}

}  // namespace tavikon
