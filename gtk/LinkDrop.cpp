/*
 * Lets a link dropped on a widget open as a web address. The place takes the drops instead of the
 * view inside it, the dropped data is reduced to an address, and the callback gets that address
 * unless it is empty.
 */
#include "gtk/LinkDrop.h"

#include "platform/DroppedLink.h"

namespace tavikon {
namespace {

// GTK hands these numbers back as info, which tells the handler how to read the data.
enum TTargetInfo : guint { kUriList, kText };

using TOpen = std::function<void(const std::string&)>;

// GTK finishes the drop itself once this returns (GTK_DEST_DEFAULT_DROP).
void OnDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint info, guint,
                    gpointer open) {
  std::string address;
  if (info == kUriList) {
    const guchar* bytes = gtk_selection_data_get_data(data);
    // The length is negative when no data came, so it is checked before the cast to size_t.
    const gint length = gtk_selection_data_get_length(data);
    if (bytes != nullptr && length > 0)
      address = DroppedWebAddress({reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)},
                                  TDropFormat::UriList);
  } else if (guchar* text = gtk_selection_data_get_text(data)) {
    address = DroppedWebAddress(reinterpret_cast<const char*>(text), TDropFormat::Text);
    g_free(text);
  }
  if (!address.empty()) (*static_cast<TOpen*>(open))(address);
}

}  // namespace

void AcceptLinkDrops(GtkWidget* view, GtkWidget* place, std::function<void(const std::string&)> open) {
  // While the view is a drop target itself, it would take the drags before the place around it.
  gtk_drag_dest_unset(view);
  const auto actions = static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK);
  gtk_drag_dest_set(place, GTK_DEST_DEFAULT_ALL, nullptr, 0, actions);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  // A URI list first: it names a URL file as a file, where its text would
  // be a bare path.
  gtk_target_list_add_uri_targets(targets, kUriList);
  gtk_target_list_add_text_targets(targets, kText);
  gtk_drag_dest_set_target_list(place, targets);
  // The place holds its own reference to the list.
  gtk_target_list_unref(targets);
  // The handler owns this copy of the callback, which is deleted when the signal is disconnected,
  // at the latest with the place.
  g_signal_connect_data(place, "drag-data-received", G_CALLBACK(OnDataReceived), new TOpen(std::move(open)),
                        +[](gpointer open, GClosure*) { delete static_cast<TOpen*>(open); }, GConnectFlags{});
}

}  // namespace tavikon
