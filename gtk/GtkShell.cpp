/*
 * Puts the program's title, message boxes, progress bar and beep on GTK widgets, and keeps
 * exceptions out of GTK's callbacks. The kinds of message box share one modal Run, and both
 * setters of the progress bar store their values and redraw through Update.
 */
#include "gtk/GtkShell.h"

#include <algorithm>
#include <exception>

namespace tavikon {

void RunHandler(IMessageBox& report, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    report.ShowError(error.what());
  }
}

GdkPoint WindowOrigin(GtkWindow* window) {
  GdkPoint origin{0, 0};
  // A window that is not realized has no GdkWindow yet, so GTK's own record of its position is
  // used.
  if (GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_root_origin(shown, &origin.x, &origin.y);
  } else {
    gtk_window_get_position(window, &origin.x, &origin.y);
  }
  return origin;
}

void TGtkTitle::SetTitle(const std::string& textUtf8) { gtk_window_set_title(FWindow, textUtf8.c_str()); }

void TGtkMessageBox::ShowError(const std::string& textUtf8) {
  Run(GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "", textUtf8);
}

void TGtkMessageBox::ShowMessage(const std::string& textUtf8) {
  Run(GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "", textUtf8);
}

// Closing the box without a button, as with Escape, gives another response than Yes and so counts
// as No.
TAnswer TGtkMessageBox::AskYesNo(const std::string& captionUtf8, const std::string& textUtf8) {
  // Yes is the default button: Enter answers Yes.
  return Run(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, captionUtf8, textUtf8, GTK_RESPONSE_YES) ==
                 GTK_RESPONSE_YES
             ? TAnswer::Yes
             : TAnswer::No;
}

int TGtkMessageBox::Run(GtkMessageType type, GtkButtonsType buttons, const std::string& captionUtf8,
                        const std::string& textUtf8, GtkResponseType defaultResponse) {
  // The text goes through "%s" so that a percent sign in it is shown and not read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(FParent, GTK_DIALOG_MODAL, type, buttons, "%s", textUtf8.c_str());
  if (defaultResponse != GTK_RESPONSE_NONE) gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
  const char* caption = captionUtf8.empty() && FParent ? gtk_window_get_title(FParent) : captionUtf8.c_str();
  gtk_window_set_title(GTK_WINDOW(dialog), caption ? caption : "");
  // The main window may not be shown yet (an error of the first scan), and
  // then the box stands in the middle of the screen.
  gtk_window_set_position(GTK_WINDOW(dialog), FParent && gtk_widget_get_visible(GTK_WIDGET(FParent))
                                                  ? GTK_WIN_POS_CENTER_ON_PARENT
                                                  : GTK_WIN_POS_CENTER);
  // This runs a nested main loop: timers and posted work go on while the box is open, so callers'
  // state may change before it returns.
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response;
}

void TGtkProgressBar::SetRange(int64_t min, int64_t max) {
  FMin = min;
  FMax = max;
  Update();
}

void TGtkProgressBar::SetPosition(int64_t position) {
  // Kept unclamped, so a later range can still show it: 150 fills a bar of 0 to 100, and half
  // fills it after SetRange(0, 300).
  FPosition = position;
  Update();
}

void TGtkProgressBar::Pulse() { gtk_progress_bar_pulse(FBar); }

void TGtkProgressBar::Update() {
  double fraction = 0;
  // An empty or reversed range shows an empty bar; it would otherwise divide by zero or break
  // std::clamp, which needs its bounds in order.
  if (FMax > FMin) {
    int64_t position = std::clamp(FPosition, FMin, FMax);
    fraction = static_cast<double>(position - FMin) / static_cast<double>(FMax - FMin);
  }
  gtk_progress_bar_set_fraction(FBar, fraction);
}

void TGtkSound::Beep() { gdk_display_beep(gdk_display_get_default()); }

}  // namespace tavikon
