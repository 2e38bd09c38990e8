#pragma once
// Downloads through WebKit's own machinery for the main window's browser:
// a response the download rules pick is turned into a download of the open
// response (no second request), and the download's events drive the
// TDownloadAction: the target is asked for once the response is there, the
// file is written by WebKit, and a target that was refused cancels it
// before any of the body is written.

#include <webkit2/webkit2.h>

#include <map>

#include "gtk/SaveDialog.h"
#include "pages/DownloadAction.h"

namespace tavikon {

// Whether the browser saves this response instead of showing it.
bool IsDownloadResponse(WebKitResponsePolicyDecision* decision);

class TGtkDownloads {
 public:
  // Takes the downloads that view starts; action must outlive this. The
  // action asks for targets in dialog, which is never opened twice at once:
  // a download waits while it is open (for another download or a save).
  TGtkDownloads(WebKitWebView* view, TDownloadAction& action, const TGtkSaveDialog& dialog);
  ~TGtkDownloads();
  TGtkDownloads(const TGtkDownloads&) = delete;
  TGtkDownloads& operator=(const TGtkDownloads&) = delete;

 private:
  static void OnStarted(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer self);
  static gboolean AskForTarget(gpointer request);
  static void OnCreated(WebKitDownload* download, gchar* destination, gpointer self);
  static void OnReceived(WebKitDownload* download, guint64 length, gpointer self);
  static void OnFailed(WebKitDownload* download, GError* error, gpointer self);
  static void OnFinished(WebKitDownload* download, gpointer self);
  // Lets go of a download: its timer, its signals and its reference.
  void Unwatch(WebKitDownload* download);

  struct TWatch {
    guint Timer = 0;        // the look for the dialog, while one is due
    bool Accepted = false;  // its target was accepted
  };

  WebKitWebView* FView;
  WebKitWebContext* FContext;
  TDownloadAction& FAction;
  const TGtkSaveDialog& FDialog;
  // Every download of the view this object has taken, each referenced.
  std::map<WebKitDownload*, TWatch> FWatched;
  // The download whose target was accepted last; its events reach the action.
  WebKitDownload* FCurrent = nullptr;
};

}  // namespace tavikon
