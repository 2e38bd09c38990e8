#pragma once
// PopupMenu1 on screen: the GtkMenu of the main window's description, its
// captions taken from the window logic's item table, each activation handed
// to one handler. The check items are plain check marks that the logic
// keeps: GTK's own toggling on activation is overruled by it.

#include <gtk/gtk.h>

#include <functional>
#include <map>

#include "ui/logic/TypeMenu.h"

namespace tavikon {

class TGtkPopupMenu {
 public:
  using TClickHandler = std::function<void(TMenuItemId)>;

  // Takes PopupMenu1 and its items from `builder`, attached to `owner`.
  TGtkPopupMenu(GtkBuilder* builder, GtkWidget* owner);
  ~TGtkPopupMenu();
  TGtkPopupMenu(const TGtkPopupMenu&) = delete;
  TGtkPopupMenu& operator=(const TGtkPopupMenu&) = delete;

  void SetOnClick(TClickHandler handler) { FOnClick = std::move(handler); }
  void SetChecked(TMenuItemId id, bool checked);
  bool Checked(TMenuItemId id) const;
  GtkMenuItem* Item(TMenuItemId id) const { return FItems.at(id); }

  // At the mouse cursor, for the event being handled.
  void PopupAtPointer();
  // With its top-left corner at a screen point.
  void PopupAt(int screenX, int screenY);

 private:
  static void OnActivate(GtkMenuItem* item, gpointer self);

  GtkMenu* FMenu;
  GtkWidget* FOwner;
  std::map<TMenuItemId, GtkMenuItem*> FItems;
  TClickHandler FOnClick;
};

}  // namespace tavikon
