#include "gtk/PopupMenu.h"

#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// "&" marks the access key in the item table, "_" in GTK.
std::string MnemonicLabel(const std::string& captionGb18030) {
  std::string label;
  for (char c : Gb18030ToUtf8(captionGb18030)) {
    if (c == '_') label += "__";
    else label += c == '&' ? '_' : c;
  }
  return label;
}

}  // namespace

TGtkPopupMenu::TGtkPopupMenu(GtkBuilder* builder, GtkWidget* owner)
    : FMenu(GTK_MENU(gtk_builder_get_object(builder, "PopupMenu1"))), FOwner(owner) {
  g_object_ref_sink(FMenu);
  gtk_menu_attach_to_widget(FMenu, owner, nullptr);
  for (const TMenuItem& entry : PopupMenuItems()) {
    GtkMenuItem* item = GTK_MENU_ITEM(gtk_builder_get_object(builder, entry.Name.c_str()));
    gtk_menu_item_set_use_underline(item, TRUE);
    gtk_menu_item_set_label(item, MnemonicLabel(entry.Caption).c_str());
    FItems[entry.Id] = item;
    // N2 only opens its submenu.
    if (entry.Id != TMenuItemId::N2) g_signal_connect(item, "activate", G_CALLBACK(OnActivate), this);
  }
}

TGtkPopupMenu::~TGtkPopupMenu() {
  for (auto& [id, item] : FItems) g_signal_handlers_disconnect_by_data(item, this);
  // Takes the menu's popup window with it.
  gtk_widget_destroy(GTK_WIDGET(FMenu));
  g_object_unref(FMenu);
}

void TGtkPopupMenu::SetChecked(TMenuItemId id, bool checked) {
  auto item = FItems.find(id);
  if (item == FItems.end() || !GTK_IS_CHECK_MENU_ITEM(item->second)) return;
  // GTK activates a check item whose mark changes; that is no user's choice.
  g_signal_handlers_block_by_func(item->second, reinterpret_cast<gpointer>(OnActivate), this);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item->second), checked);
  g_signal_handlers_unblock_by_func(item->second, reinterpret_cast<gpointer>(OnActivate), this);
}

bool TGtkPopupMenu::Checked(TMenuItemId id) const {
  auto item = FItems.find(id);
  return item != FItems.end() && GTK_IS_CHECK_MENU_ITEM(item->second) &&
         gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item->second));
}

void TGtkPopupMenu::PopupAtPointer() { gtk_menu_popup_at_pointer(FMenu, nullptr); }

void TGtkPopupMenu::PopupAt(int screenX, int screenY) {
  // GTK places menus against a window: the owner's, in its coordinates.
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(FOwner));
  if (window == nullptr) return;
  int originX = 0, originY = 0;
  gdk_window_get_origin(window, &originX, &originY);
  GdkRectangle point{screenX - originX, screenY - originY, 1, 1};
  // A link's click reaches the program through the browser, after GTK has
  // handled its event; the menu still needs an event to take the pointer
  // and keyboard with, so the pointer's present state stands in for it.
  GdkEvent* trigger = gtk_get_current_event();
  if (trigger == nullptr) {
    trigger = gdk_event_new(GDK_BUTTON_RELEASE);
    trigger->button.window = GDK_WINDOW(g_object_ref(window));
    trigger->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  }
  gtk_menu_popup_at_rect(FMenu, window, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
}

void TGtkPopupMenu::OnActivate(GtkMenuItem* item, gpointer self) {
  auto* menu = static_cast<TGtkPopupMenu*>(self);
  for (auto& [id, known] : menu->FItems) {
    if (known == item && menu->FOnClick) menu->FOnClick(id);
  }
}

}  // namespace tavikon
