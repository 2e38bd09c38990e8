/*
 * Turns the state of the filter controls into one settings record, and writes the extension field.
 * GTK's text is UTF-8 while the settings hold GB18030, so text is converted on its way in and out.
 */
#include "gtk/FilterControls.h"

#include "platform/Gb18030.h"

namespace tavikon {

// The ids must match the description letter for letter, as an unknown one gives null. The widgets
// are borrowed: no reference is taken.
TGtkFilterControls::TGtkFilterControls(GtkBuilder* builder, TGtkPopupMenu& menu)
    : FMenu(menu),
      FCheckBox1(GTK_TOGGLE_BUTTON(gtk_builder_get_object(builder, "CheckBox1"))),
      FExtEdit(GTK_ENTRY(gtk_builder_get_object(builder, "extEdit"))),
      FCheckBox2(GTK_TOGGLE_BUTTON(gtk_builder_get_object(builder, "CheckBox2"))),
      FSizeEdit(GTK_ENTRY(gtk_builder_get_object(builder, "SizeEdit"))),
      FCheckBox3(GTK_TOGGLE_BUTTON(gtk_builder_get_object(builder, "CheckBox3"))) {}

TFilterSettings TGtkFilterControls::FilterSettings() const {
  TFilterSettings settings;
  settings.TypeFilterOn = gtk_toggle_button_get_active(FCheckBox1);
  settings.Extension = Utf8ToGb18030(gtk_entry_get_text(FExtEdit));
  // This one comes from the menu's check mark, not from a check box.
  settings.AllTypes = FMenu.Checked(TMenuItemId::DS5);
  settings.SizeFilterOn = gtk_toggle_button_get_active(FCheckBox2);
  // Passed on as typed; nothing here checks that it is a number.
  settings.MinimumSizeKb = Utf8ToGb18030(gtk_entry_get_text(FSizeEdit));
  settings.YouTubeFilterOn = gtk_toggle_button_get_active(FCheckBox3);
  return settings;
}

void TGtkFilterControls::SetExtEditText(const std::string& textGb18030) {
  gtk_entry_set_text(FExtEdit, Gb18030ToUtf8(textGb18030).c_str());
}

}  // namespace tavikon
