/*
 * Serves the program's built-in resources: user interface descriptions as GtkBuilder objects, and
 * SVG pictures drawn once into a surface that a widget then paints whenever it is redrawn. Both
 * ways go through ResourcePath, which registers the bundle before the first lookup.
 */
#include "gtk/Resources.h"

#include <librsvg/rsvg.h>

#include <cmath>
#include <string>

extern "C" void tavikon_register_resource(void);

namespace tavikon {
namespace {

// The name is appended to a fixed prefix: "a.svg" gives "/org/tavikon/a.svg".
std::string ResourcePath(const char* name) {
  // Registered on first use: the generated bundle lives in a static library,
  // where no constructor of its own would be linked in.
  static const bool registered = [] {
    tavikon_register_resource();
    return true;
  }();
  (void)registered;
  return std::string("/org/tavikon/") + name;
}

// The picture, rendered at its own size; null when it cannot be read, which
// only a broken build can cause.
cairo_surface_t* RenderSvg(const char* name) {
  GError* error = nullptr;
  GBytes* bytes = g_resources_lookup_data(ResourcePath(name).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  RsvgHandle* handle = nullptr;
  if (bytes != nullptr) {
    gsize size = 0;
    const guint8* data = static_cast<const guint8*>(g_bytes_get_data(bytes, &size));
    handle = rsvg_handle_new_from_data(data, size, &error);
    g_bytes_unref(bytes);
  }
  // Reached both when the lookup failed and when the data could not be parsed; error comes from
  // whichever step it was.
  if (handle == nullptr) {
    g_critical("picture %s: %s", name, error ? error->message : "unreadable");
    g_clear_error(&error);
    return nullptr;
  }
  double width = 0, height = 0;
  // Without a size in pixels the surface is 0 by 0, and painting it shows nothing.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) width = height = 0;
  // Rounded up so that no edge is cut: a width of 20.4 gets 21 pixels, while the viewport stays at
  // 20.4 and the drawing is not stretched.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)),
                                                        static_cast<int>(std::ceil(height)));
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, width, height};
  // A failure here is only logged; the caller still gets the surface, with whatever was drawn on
  // it.
  if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
    g_critical("picture %s: %s", name, error ? error->message : "not drawn");
    g_clear_error(&error);
  }
  cairo_destroy(cr);
  g_object_unref(handle);
  return surface;
}

gboolean PaintPicture(GtkWidget*, cairo_t* cr, gpointer surface) {
  cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(surface), 0, 0);
  cairo_paint(cr);
  // FALSE lets the drawing go on to the widget's own handler, and so to its children.
  return FALSE;
}

}  // namespace

GtkBuilder* BuilderFromResource(const char* name) {
  return gtk_builder_new_from_resource(ResourcePath(name).c_str());
}

void ShowSvgPicture(GtkWidget* widget, const char* name) {
  cairo_surface_t* surface = RenderSvg(name);
  if (surface == nullptr) return;
  // The widget now owns the surface, so the draw handler can use the bare pointer.
  g_object_set_data_full(G_OBJECT(widget), "tavikon-picture", surface,
                         reinterpret_cast<GDestroyNotify>(cairo_surface_destroy));
  // Class handlers for "draw" run after the connected one, so a window painting its themed
  // background would otherwise cover the picture.
  gtk_widget_set_app_paintable(widget, TRUE);
  g_signal_connect(widget, "draw", G_CALLBACK(PaintPicture), surface);
}

}  // namespace tavikon
