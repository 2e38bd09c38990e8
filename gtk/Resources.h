#pragma once
// The window descriptions and the artwork compiled into the program.

#include <gtk/gtk.h>

namespace tavikon {

// A builder loaded with one of the program's window descriptions
// ("MainForm.ui", "LoginForm.ui"). The caller unrefs it.
GtkBuilder* BuilderFromResource(const char* name);

// Paints one of the program's SVG pictures ("skin.svg") on `widget`,
// unscaled from its top-left corner, beneath whatever the widget holds. The
// picture is rendered once, here, with the fonts the system has.
void ShowSvgPicture(GtkWidget* widget, const char* name);

}  // namespace tavikon
