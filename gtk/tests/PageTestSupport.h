#pragma once
// What the tests of the pages in a real browser view share: the state a scan
// leaves for a preview of one listed file, and running script in the page.

#include <webkit2/webkit2.h>

#include <string>

#include "GtkTestSupport.h"
#include "cache/ListPage.h"
#include "cache/PageFile.h"
#include "cache/SharedState.h"
#include "platform/Gb18030.h"

namespace tavikon {

// The shared state after a scan that listed one cached file (its path in
// GB18030), in a program folder given in UTF-8 without the final "/".
inline TSharedState ListedOneFile(const std::string& programFolderUtf8, const std::string& pathGb18030,
                                  const std::string& sourceUrl) {
  TEntryInfo entry;
  entry.LocalFileName = pathGb18030;
  entry.SourceUrlName = sourceUrl;
  std::string page;
  AppendPageHead(page);
  AppendEntryBlock(page, entry);
  AppendPageTail(page, true);
  TSharedState state;
  state.AppPath = Utf8ToGb18030(programFolderUtf8) + "/";
  state.ListPageText = SplitPageText(page);
  return state;
}

// Runs a function body in the page on show (in a script world, when named)
// and gives its result, awaited, as text; a thrown error as "error: " and its
// message.
inline std::string RunInPage(WebKitWebView* view, const std::string& body, const char* world = nullptr) {
  struct TResult {
    bool Done = false;
    std::string Text;
  } result;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        auto* result = static_cast<TResult*>(data);
        GError* error = nullptr;
        if (JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error)) {
          char* text = jsc_value_to_string(value);
          result->Text = text;
          g_free(text);
          g_object_unref(value);
        } else {
          result->Text = std::string("error: ") + error->message;
          g_error_free(error);
        }
        result->Done = true;
      },
      &result);
  EXPECT_TRUE(RunUntil([&] { return result.Done; }));
  return result.Text;
}

}  // namespace tavikon
