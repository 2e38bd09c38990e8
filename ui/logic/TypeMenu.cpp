#include "ui/logic/TypeMenu.h"

#include "platform/Gbk.h"

namespace tavikon {

const std::vector<TMenuItem>& PopupMenuItems() {
  static const std::vector<TMenuItem> items{
      {TMenuItemId::N1, "N1", Gbk("刷新视频(&F)"), ""},
      {TMenuItemId::N2, "N2", Gbk("下载类型(&T)"), ""},
      {TMenuItemId::DS1, "DS1", Gbk("FLV视频文件"), "flv"},
      {TMenuItemId::DS2, "DS2", Gbk("Flash文件"), "swf"},
      {TMenuItemId::DS3, "DS3", Gbk("WMA音频文件"), "wma"},
      {TMenuItemId::DS4, "DS4", Gbk("MP3音频文件"), "mp3"},
      {TMenuItemId::DS6, "DS6", Gbk("WMV视频文件"), "wmv"},
      {TMenuItemId::DS5, "DS5", Gbk("全部文件"), "*"},
  };
  return items;
}

TTypeMenu::TTypeMenu(TFilterSettings& filter, ICommandTarget& commands) : FFilter(filter), FCommands(commands) {}

void TTypeMenu::Click(TMenuItemId id) {
  if (id == TMenuItemId::N1) {
    FCommands.RefreshList();
    return;
  }
  for (const TMenuItem& item : PopupMenuItems()) {
    if (item.Id != id || !item.IsTypeItem()) continue;
    FCheckedType = id;
    FFilter.Extension = item.Extension;
    FFilter.AllTypes = id == TMenuItemId::DS5;
    Click(TMenuItemId::N1);
  }
}

}  // namespace tavikon
