/*
 * Runs one modal GTK file chooser per call, built from the stored name, filter and extension. The
 * text of FFilter becomes the chooser's filters, and FFileName decides the starting folder and
 * proposed name. An accepted choice overwrites FFileName, so the next call starts from it; a
 * cancelled one leaves it as it was.
 */
#include "gtk/SaveDialog.h"

#include "platform/FileFilter.h"

namespace tavikon {

bool TGtkSaveDialog::Execute() {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("保存", FParent, GTK_FILE_CHOOSER_ACTION_SAVE, "取消(_C)",
                                                  GTK_RESPONSE_CANCEL, "保存(_S)", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

  // Counted from 1; 0 and numbers past the end choose the first.
  int index = 1;
  for (const TFileFilter& entry : ParseFileFilter(FFilter)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.Description.c_str());
    for (const std::string& pattern : entry.Patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    // The first entry is always selected, then replaced if a later one matches: with two entries,
    // index 2 ends on the second, while 0 or 7 stays on the first.
    if (index == FFilterIndex || index == 1) gtk_file_chooser_set_filter(chooser, filter);
    ++index;
  }

  // A full path opens its folder; a bare name is proposed in the user's
  // video folder, or the home folder when there is none.
  const size_t slash = FFileName.rfind('/');
  if (slash != std::string::npos) {
    // The slash stays with the folder, so "/a.flv" gives "/" and not an empty path.
    gtk_file_chooser_set_current_folder(chooser, FFileName.substr(0, slash + 1).c_str());
    gtk_file_chooser_set_current_name(chooser, FFileName.substr(slash + 1).c_str());
  } else {
    const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
    const bool haveVideos = videos != nullptr && g_file_test(videos, G_FILE_TEST_IS_DIR);
    gtk_file_chooser_set_current_folder(chooser, haveVideos ? videos : g_get_home_dir());
    gtk_file_chooser_set_current_name(chooser, FFileName.c_str());
  }

  bool accepted = false;
  FOpen = true;
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  FOpen = false;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Null when the choice has no local path; that counts as not accepted. The string is ours to
    // free.
    if (char* chosen = gtk_file_chooser_get_filename(chooser)) {
      FFileName = WithDefaultExtension(chosen, FDefaultExt);
      g_free(chosen);
      accepted = true;
    }
  }
  gtk_widget_destroy(dialog);
  return accepted;
}

}  // namespace tavikon
