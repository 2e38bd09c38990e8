#pragma once
// The hidden filter controls of the main window (GroupBox1 and what it
// holds) and the type items' check marks: what the scan reads its settings
// from, and what the type choice changes.

#include <gtk/gtk.h>

#include "gtk/PopupMenu.h"
#include "ui/logic/FilterControls.h"

namespace tavikon {

class TGtkFilterControls : public IFilterControls {
 public:
  // Takes the controls from the main window's description; the marks are
  // those of `menu`.
  TGtkFilterControls(GtkBuilder* builder, TGtkPopupMenu& menu);

  TFilterSettings FilterSettings() const override;
  void SetChecked(TMenuItemId id, bool checked) override { FMenu.SetChecked(id, checked); }
  void SetExtEditText(const std::string& textGb18030) override;

 private:
  TGtkPopupMenu& FMenu;
  GtkToggleButton* FCheckBox1;
  GtkEntry* FExtEdit;
  GtkToggleButton* FCheckBox2;
  GtkEntry* FSizeEdit;
  GtkToggleButton* FCheckBox3;
};

}  // namespace tavikon
