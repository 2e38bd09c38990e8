// The message boxes as real GTK dialogs, answered from the keyboard.

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk/GtkShell.h"

namespace tavikon {
namespace {

// AskYesNo returns only once the box is answered, so the key has to come from inside the main loop
// that runs meanwhile. A test therefore calls PressOnTheBox first, which starts a timer, and then
// asks; Poll finds the box and presses the key.
class MessageBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    FParent = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(FParent, "Tavikon");
    gtk_widget_show(GTK_WIDGET(FParent));
  }
  void TearDown() override { gtk_widget_destroy(GTK_WIDGET(FParent)); }

  // Presses `keyval` on the next message box shown, as a keyboard does. A
  // box that the key leaves open is closed with no answer 5 seconds later.
  void PressOnTheBox(guint keyval) {
    FKeyval = keyval;
    FPolls = 0;
    // -1 means the key is not pressed yet; afterwards this holds the poll count at the press.
    FPressedAt = -1;
    g_timeout_add(50, &MessageBoxTest::Poll, this);
  }

  static gboolean Poll(gpointer data) {
    auto* self = static_cast<MessageBoxTest*>(data);
    GtkWidget* box = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    // Only a mapped dialog counts, as the key events need its GDK window on show.
    for (GList* at = toplevels; at; at = at->next)
      if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) box = GTK_WIDGET(at->data);
    g_list_free(toplevels);
    ++self->FPolls;
    // With no box in sight, polling goes on for up to 400 polls of 50 ms, 20 seconds, if the key
    // is still to be pressed. After the press, a missing box means it was answered, and the timer
    // ends.
    if (!box) return self->FPressedAt < 0 && self->FPolls < 400 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    if (self->FPressedAt < 0) {
      self->Press(gtk_widget_get_window(box), GDK_KEY_PRESS);
      self->Press(gtk_widget_get_window(box), GDK_KEY_RELEASE);
      // Counted in polls: pressed at poll 3, a box still open at poll 104 is closed, so a key
      // without effect cannot hang the test.
      self->FPressedAt = self->FPolls;
    } else if (self->FPolls - self->FPressedAt > 100) {
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NONE);
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  // A key event as the keyboard delivers it to the window, through GDK's
  // event queue.
  void Press(GdkWindow* window, GdkEventType type) {
    GdkDisplay* display = gdk_window_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // An event carries the hardware keycode and group as well as the keyval, so they are looked up
    // in the display's keymap; the first key that gives the keyval is used.
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), FKeyval, &keys, &count) &&
                count > 0);
    GdkEvent* event = gdk_event_new(type);
    // Freeing the event drops a reference to its window, so it is given one of its own.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = FKeyval;
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    g_free(keys);
    // The queue takes a copy, so this event is still freed here.
    gdk_event_put(event);
    gdk_event_free(event);
  }

  GtkWindow* FParent = nullptr;
  guint FKeyval = 0;
  int FPolls = 0;
  int FPressedAt = -1;
};

TEST_F(MessageBoxTest, TheDeleteQuestionsAnswerYesOnEnter) {
  TGtkMessageBox box(FParent);
  // The main Enter key and the keypad's have different keyvals, so each is tried on a box of its
  // own.
  for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter}) {
    PressOnTheBox(key);
    EXPECT_EQ(box.AskYesNo("删除前询问", "确认要删除全部视频吗?"), TAnswer::Yes) << gdk_keyval_name(key);
  }
  PressOnTheBox(GDK_KEY_Escape);
  EXPECT_EQ(box.AskYesNo("删除前询问", "确认要删除全部视频吗?"), TAnswer::No);
}

}  // namespace
}  // namespace tavikon
