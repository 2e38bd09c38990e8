#include "gtk/LoginWindow.h"

#include "gtk/Resources.h"

namespace tavikon {
namespace {

// How long the splash may take to paint before start-up goes on anyway.
constexpr gint64 kPaintWaitUs = 2 * G_USEC_PER_SEC;

}  // namespace

TGtkLoginForm::TGtkLoginForm() {
  GtkBuilder* builder = BuilderFromResource("LoginForm.ui");
  FWindow = GTK_WINDOW(gtk_builder_get_object(builder, "LoginForm"));
  g_object_ref(FWindow);
  ShowSvgPicture(GTK_WIDGET(gtk_builder_get_object(builder, "Image1")), "splash.svg");
  g_object_unref(builder);
  g_signal_connect_swapped(FWindow, "show", G_CALLBACK(+[](TGtkLoginForm* self) { self->FForm->FormShow(); }),
                           this);
  g_signal_connect_swapped(FWindow, "draw", G_CALLBACK(+[](TGtkLoginForm* self) {
                             self->FPainted = true;
                             return FALSE;
                           }),
                           this);
  FForm = std::make_unique<TLoginForm>(*this);
  // The timer counts from the creation: a first scan longer than its
  // interval lets the splash go as soon as the main loop runs.
  FTimer1 = g_timeout_add(TLoginForm::kTimer1Interval, OnTimer, this);
}

TGtkLoginForm::~TGtkLoginForm() {
  StopTimer();
  if (FDestroyLater != 0) g_source_remove(FDestroyLater);
  FDestroyLater = 0;
  if (FWindow != nullptr) {
    g_signal_handlers_disconnect_by_data(FWindow, this);
    gtk_widget_destroy(GTK_WIDGET(FWindow));
    g_object_unref(FWindow);
  }
}

void TGtkLoginForm::ShowAndPaint() {
  gtk_widget_show(GTK_WIDGET(FWindow));
  const gint64 deadline = g_get_monotonic_time() + kPaintWaitUs;
  while (!FPainted && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  gdk_display_flush(gdk_display_get_default());
}

void TGtkLoginForm::MakeLayered() {
  // An RGBA visual lets a compositor show the window's opacity; it must be
  // chosen before the window exists on the display.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(FWindow));
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(FWindow), visual);
}

void TGtkLoginForm::SetOpacity(unsigned char alpha) {
  if (FWindow != nullptr) gtk_widget_set_opacity(GTK_WIDGET(FWindow), alpha / 255.0);
}

void TGtkLoginForm::KeepAbove() {
  gtk_window_set_keep_above(FWindow, TRUE);
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(FWindow))) gdk_window_raise(window);
}

void TGtkLoginForm::StopTimer() {
  if (FTimer1 != 0) g_source_remove(FTimer1);
  FTimer1 = 0;
}

void TGtkLoginForm::Hide() { gtk_widget_hide(GTK_WIDGET(FWindow)); }

void TGtkLoginForm::Release() {
  // The timer's handler is still running; the window goes once it returns.
  if (FDestroyLater == 0) FDestroyLater = g_idle_add(OnDestroyLater, this);
}

gboolean TGtkLoginForm::OnTimer(gpointer self) {
  static_cast<TGtkLoginForm*>(self)->FForm->Timer1Timer();
  return G_SOURCE_REMOVE;
}

gboolean TGtkLoginForm::OnDestroyLater(gpointer self) {
  auto* form = static_cast<TGtkLoginForm*>(self);
  form->FDestroyLater = 0;
  g_signal_handlers_disconnect_by_data(form->FWindow, form);
  gtk_widget_destroy(GTK_WIDGET(form->FWindow));
  g_object_unref(form->FWindow);
  form->FWindow = nullptr;
  return G_SOURCE_REMOVE;
}

}  // namespace tavikon
