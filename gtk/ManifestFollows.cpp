#include "gtk/ManifestFollows.h"

#include <algorithm>
#include <cstdio>

#include "capture/FollowedRecording.h"
#include "capture/RecordRequest.h"
#include "capture/RecordingEntry.h"
#include "manifests/ManifestFollow.h"
#include "manifests/ReadLimits.h"
#include "gtk/CookieLookup.h"
#include "gtk/PageScript.h"
#include "platform/KeptVideo.h"
#include "platform/MainLoopPost.h"

namespace tavikon {

// media-sources.js, compiled in by the build.
extern const char MediaSourcesSource[];

namespace {

constexpr const char* kScriptWorld = "tavikon-follow";
constexpr char kHandler[] = "tavikonMediaSource";
// A manifest's body that receives nothing this long is given up.
constexpr unsigned kStallSeconds = 30;
// Manifests fetched again at once, and taken ones waiting for that: one that
// trickles holds a single place while the others go on.
constexpr size_t kMaxAsking = 6;
constexpr size_t kMaxToAsk = 256;
// The manifests of follows that wait for their turn are held in memory.
constexpr size_t kMaxWaitingBytes = 32u << 20;
// How long a manifest the view loaded waits for its frame to say it loaded
// it (media-sources.js, from the frame's resource timing, which comes a
// moment after the load ends) before it is taken as the page's own.
constexpr guint kFrameWaitMilliseconds = 500;

// A hostile address may be 100 KB long; the line stays readable.
std::string Shortened(const std::string& url) { return url.size() > 200 ? url.substr(0, 200) + "..." : url; }

void ReportNotFollowed(const std::string& url, const std::string& why) {
  std::fprintf(stderr, "tavikon: %s not followed: %s\n", Shortened(url).c_str(), why.c_str());
}

// A video the user played that will not be kept whole: said on standard
// error, and on the desktop under the title its video is filed under.
void ReportNotFollowed(const std::string& url, const std::string& title, const std::string& why) {
  ReportNotFollowed(url, why);
  ReportFailedVideo({RecordingTitle(title), why});
}

std::string ViewTitle(WebKitWebView* view) {
  const char* title = webkit_web_view_get_title(view);
  return title ? title : "";
}

bool IsWebUrl(const char* url) {
  return url && (g_str_has_prefix(url, "http://") || g_str_has_prefix(url, "https://"));
}

// The resource's signals reach the follows while they are there.
using TSelf = std::shared_ptr<TManifestFollows*>;

}  // namespace

struct TManifestFollows::TAsk {
  TManifestTicket Ticket;
  // The page it was taken on, should it be left before the body is there,
  // and what its requests are sent with.
  std::string PageUrl;
  std::string Title;
  follow::TFollowRequestContext Context;
  std::unique_ptr<follow::TFollowRequests> Request;
  std::string Body;
  uint64_t Order = 0;  // when it was taken
  follow::TRequestResult Result;  // once fetched
};

struct TManifestFollows::TFollow {
  uint64_t Id = 0;
  std::string ManifestUrl;
  uint32_t Page = 0;
  // Where its video is filed (the page's address and title, or a frame's of
  // another site, without title), and which video it is.
  std::string PageUrl;
  std::string Title;
  bool FramesOwn = false;
  std::string LoadedUrl;
  // Cleared before the follower goes: its cookie lookups then answer no more.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  std::unique_ptr<follow::TManifestFollower> Follower;
  double Fraction = 0;
  uint64_t BytesDone = 0;
  bool Finished = false;
  bool Done = false;  // nothing of it is wanted any more
};

TManifestFollows::TManifestFollows(WebKitWebView* view, TScratchFolder& scratch, std::shared_ptr<IUrlCache> cache,
                                   TCommitWorker& committer, std::shared_ptr<TServerConnections> connections)
    : FView(view), FScratch(scratch), FCache(std::move(cache)), FCommitter(committer),
      FConnections(std::move(connections)) {
  // Woken from the main loop while the follows are there (they leave first).
  if (FConnections) FAskClient = FConnections->Join([this] { Ask(); });
  g_signal_connect(FView, "resource-load-started", G_CALLBACK(OnLoadStarted), this);
  g_signal_connect(FView, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(FView, "notify::title", G_CALLBACK(OnTitle), this);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(FView);
  const char* const webPages[] = {"http://*/*", "https://*/*", nullptr};
  const std::string source = std::string(MediaSourcesSource) + "(" + JsString(kHandler) + ");\n";
  WebKitUserScript* script =
      webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, webPages, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kScriptWorld);
  g_signal_connect(manager, (std::string("script-message-received::") + kHandler).c_str(),
                   G_CALLBACK(OnMediaSource), this);
}

TManifestFollows::~TManifestFollows() {
  *FSelf = nullptr;
  *FAlive = false;
  for (auto& [raw, follow] : FFollows) *follow->Alive = false;
  FFollows.clear();
  FAsks.clear();
  FFetched.clear();
  if (FConnections) FConnections->Leave(FAskClient);
  if (FReap) g_source_remove(FReap);
  if (FRelease) g_source_remove(FRelease);
  g_signal_handlers_disconnect_by_data(FView, this);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(FView);
  g_signal_handlers_disconnect_by_data(manager, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager, kHandler, kScriptWorld);
}

void TManifestFollows::OnLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer self) {
  if (!IsWebUrl(webkit_web_resource_get_uri(resource))) return;
  auto* follows = static_cast<TManifestFollows*>(self);
  g_signal_connect_data(resource, "finished", G_CALLBACK(OnLoadFinished), new TSelf(follows->FSelf),
                        +[](gpointer data, GClosure*) { delete static_cast<TSelf*>(data); }, GConnectFlags(0));
}

void TManifestFollows::OnLoadFinished(WebKitWebResource* resource, gpointer data) {
  TManifestFollows* self = **static_cast<TSelf*>(data);
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  if (!self || !response) return;
  const guint status = webkit_uri_response_get_status_code(response);
  const char* url = webkit_uri_response_get_uri(response);
  if (status < 200 || status > 299 || !IsWebUrl(url)) return;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* type = headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
  if (!type) type = webkit_uri_response_get_mime_type(response);
  if (!follow::IsManifestResponse(url, type ? type : "")) return;
  if (self->FManifests.Loaded(url, type ? type : "")) {
    if (self->FRelease) g_source_remove(self->FRelease);
    self->FRelease = g_timeout_add(kFrameWaitMilliseconds, OnRelease, self);
  }
  self->Next();
}

gboolean TManifestFollows::OnRelease(gpointer data) {
  auto* self = static_cast<TManifestFollows*>(data);
  self->FRelease = 0;
  self->FManifests.Release();
  self->Next();
  return G_SOURCE_REMOVE;
}

void TManifestFollows::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<TManifestFollows*>(data);
  self->FManifests.PageShown();
  const char* uri = webkit_web_view_get_uri(view);
  self->FPageUrl = uri ? uri : "";
}

void TManifestFollows::OnTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
  // The follows of the page on show are named as it is now. The title
  // empties while the view loads the next page, before it is shown.
  auto* self = static_cast<TManifestFollows*>(data);
  const std::string title = ViewTitle(view);
  if (title.empty()) return;
  for (auto& [raw, follow] : self->FFollows)
    if (follow->Page == self->FManifests.Page() && !follow->FramesOwn) follow->Title = title;
}

void TManifestFollows::OnMediaSource(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  // From the program's own script world of one frame, which the page cannot
  // reach: the frame's address is the one WebKit has there. WebKitGTK's
  // messages name no frame, nor do the view's loads.
  auto* self = static_cast<TManifestFollows*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(value)) return;
  const std::string url = StringProperty(value, "url"), frame = StringProperty(value, "frame");
  JSCValue* load = jsc_value_object_get_property(value, "load");
  const bool loaded = jsc_value_to_boolean(load);
  g_object_unref(load);
  if (!IsWebUrl(url.c_str()) || !IsWebUrl(frame.c_str())) return;
  if (loaded)
    self->FManifests.LoadedIn(url, frame);
  else
    self->FManifests.MediaSource(url, follow::IsManifestResponse(url, ""), frame);
  self->Next();
}

void TManifestFollows::PagePlays() {
  FManifests.Plays();
  Next();
}

void TManifestFollows::PageEncrypted() {
  const uint32_t page = FManifests.Page();
  if (!FManifests.Encrypted()) return;
  std::fprintf(stderr, "tavikon: %s: nothing is followed: the page uses Encrypted Media Extensions\n",
               Shortened(FPageUrl).c_str());
  ReportFailedVideo({RecordingTitle(ViewTitle(FView)), "the page uses Encrypted Media Extensions"});
  // Those that wait first, so that none of them starts as another stops.
  for (bool waiting : {true, false})
    for (auto& [raw, follow] : FFollows)
      if (follow->Page == page && !follow->Done && (follow->Follower == nullptr) == waiting) Stop(raw, "");
  std::erase_if(FToAsk, [&](const std::unique_ptr<TAsk>& ask) { return ask->Ticket.Page == page; });
  std::erase_if(FFetched, [&](const std::shared_ptr<TAsk>& ask) { return ask->Ticket.Page == page; });
  for (auto at = FAsks.begin(); at != FAsks.end();) {
    if (at->second->Ticket.Page != page) {
      ++at;
      continue;
    }
    if (FConnections) FConnections->Give(FAskClient, at->second->Ticket.Url);
    at = FAsks.erase(at);
  }
  DecideFetched();
  Ask();
}

follow::TFollowRequestContext TManifestFollows::RequestContext(const std::string& frameUrl) const {
  // A frame's manifest is fetched as that frame's player fetched it: with
  // the frame as Referer, and the cookies of the top page's site alone.
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(FView));
  follow::TFollowRequestContext context{frameUrl.empty() ? FPageUrl : frameUrl, agent ? agent : ""};
  context.SiteUrl = FPageUrl;
  return context;
}

void TManifestFollows::Next() {
  while (std::optional<TManifestTicket> ticket = FManifests.Next()) {
    if (FToAsk.size() >= kMaxToAsk) {
      ReportNotFollowed(ticket->Url, ViewTitle(FView), "too many manifests wait to be fetched");
      continue;
    }
    auto ask = std::make_unique<TAsk>();
    ask->Ticket = std::move(*ticket);
    ask->Order = ++FAskOrder;
    ask->PageUrl = FPageUrl;
    ask->Title = ViewTitle(FView);
    ask->Context = RequestContext(ask->Ticket.FrameUrl);
    FToAsk.push_back(std::move(ask));
  }
  Ask();
}

void TManifestFollows::Ask() {
  for (auto at = FToAsk.begin(); at != FToAsk.end() && FAsks.size() < kMaxAsking;) {
    // A manifest whose server has no slot free waits, in line there; the
    // others after it go on.
    if (FConnections && !FConnections->Take(FAskClient, (*at)->Ticket.Url)) {
      ++at;
      continue;
    }
    std::unique_ptr<TAsk> owned = std::move(*at);
    at = FToAsk.erase(at);
    TAsk* ask = owned.get();
    ask->Request = std::make_unique<follow::TFollowRequests>(ask->Context, ViewCookieLookup(FView, FAlive),
                                                            kStallSeconds);
    FAsks[ask] = std::move(owned);
    ask->Request->Get(
        follow::TResource{ask->Ticket.Url, std::nullopt}, follow::MaxManifestBytes,
        [ask](const char* data, size_t size, std::string&) {
          ask->Body.append(data, size);
          return true;
        },
        [this, ask](follow::TRequestResult result) { Consider(ask, std::move(result)); });
  }
}

void TManifestFollows::Consider(TAsk* ask, follow::TRequestResult result) {
  auto found = FAsks.find(ask);
  if (found == FAsks.end()) return;
  // The request is done: it goes once its call has returned.
  std::shared_ptr<TAsk> done(found->second.release());
  FAsks.erase(found);
  PostToMainLoop([done] {});
  if (FConnections) FConnections->Give(FAskClient, done->Ticket.Url);
  done->Result = std::move(result);
  auto place = std::find_if(FFetched.begin(), FFetched.end(),
                            [&](const std::shared_ptr<TAsk>& fetched) { return fetched->Order > done->Order; });
  FFetched.insert(place, done);
  DecideFetched();
  Ask();
}

void TManifestFollows::DecideFetched() {
  auto takenEarlier = [this](const TAsk& ask) {
    auto earlier = [&](const TAsk& other) { return other.Ticket.Page == ask.Ticket.Page && other.Order < ask.Order; };
    return std::any_of(FToAsk.begin(), FToAsk.end(), [&](const auto& other) { return earlier(*other); }) ||
           std::any_of(FAsks.begin(), FAsks.end(), [&](const auto& other) { return earlier(*other.second); }) ||
           std::any_of(FFetched.begin(), FFetched.end(), [&](const auto& other) { return earlier(*other); });
  };
  for (auto at = FFetched.begin(); at != FFetched.end();) {
    if (takenEarlier(**at)) {
      ++at;
      continue;
    }
    std::shared_ptr<TAsk> done = std::move(*at);
    at = FFetched.erase(at);
    const TManifestTicket& ticket = done->Ticket;
    const follow::TRequestResult& result = done->Result;
    const std::string url = result.FinalUrl.empty() ? ticket.Url : result.FinalUrl;
    if (result.Outcome != follow::ERequestOutcome::Ok) {
      ReportNotFollowed(ticket.Url, done->Title, "cannot fetch it: " + result.Error);
    } else if (follow::IsManifestResponse(url, ticket.ContentType) &&
               FManifests.Decide(ticket, ManifestKindOf(done->Body))) {
      Start(*done, url);
    }
  }
}

void TManifestFollows::Start(const TAsk& ask, const std::string& url) {
  auto owned = std::make_unique<TFollow>();
  TFollow* follow = owned.get();
  follow->Id = FNextId++;
  follow->ManifestUrl = url;
  follow->Page = ask.Ticket.Page;
  // A page still on show is named as it is now; one left as it was.
  const bool shown = ask.Ticket.Page == FManifests.Page();
  const std::string pageUrl = shown ? FPageUrl : ask.PageUrl;
  // Filed as the frame's appended streams are: a frame of another site
  // under its own address, without the page's title.
  TRecordPlace place = RecordPlaceOf(ask.Ticket.FrameUrl.empty() ? pageUrl : ask.Ticket.FrameUrl, pageUrl,
                                     shown ? ViewTitle(FView) : ask.Title);
  follow->FramesOwn = place.PageUrl != pageUrl;
  follow->PageUrl = std::move(place.PageUrl);
  follow->Title = std::move(place.Title);
  follow->LoadedUrl = ask.Ticket.Url;
  size_t waitingBytes = ask.Body.size();
  for (const auto& [raw, waiting] : FWaiting) waitingBytes += waiting.Body.size();
  if (FQueue.WouldWait() && waitingBytes > kMaxWaitingBytes)
    return ReportNotFollowed(url, follow->Title, "too many videos wait to be followed");
  switch (FQueue.Add(follow)) {
    case EFollowVerdict::Refused:
      return ReportNotFollowed(url, follow->Title, "too many videos wait to be followed");
    case EFollowVerdict::Wait:
    case EFollowVerdict::Start:
      break;
  }
  // Fetched as the frame's player fetched it: the frame as Referer, the
  // top page's site for cookies.
  follow::TFollowRequestContext context = ask.Context;
  context.PageUrl = ask.Ticket.FrameUrl.empty() ? pageUrl : ask.Ticket.FrameUrl;
  context.SiteUrl = pageUrl;
  FWaiting[follow] = TWaiting{ask.Body, ask.Ticket.ContentType, std::move(context)};
  FTies.Followed(follow->PageUrl, follow->Page, ManifestVideo(ask.Ticket.Url));
  FFollows[follow] = std::move(owned);
  Status();
  if (FQueue.Running(follow)) Run(follow);
}

void TManifestFollows::Run(TFollow* follow) {
  auto waiting = FWaiting.find(follow);
  if (waiting == FWaiting.end() || !FFollows.count(follow)) return Dequeue(follow);
  TWaiting start = std::move(waiting->second);
  FWaiting.erase(waiting);
  // The follower makes its folder, and removes it.
  const std::string folder = FScratch.NewFilePath("follow");
  if (!FScratch.Valid()) return Stop(follow, "there is no scratch folder");
  // What the disk can spare beside what the running follows still expect
  // to write: a video is kept whole however far past the cache's limit, and
  // as far as the disk allows when larger than that. The disk is asked
  // again as the follow fills it, for others write to it too.
  const TFollowBudget budget = FollowBudget(FScratch.SpareBytes(), FQueue.Expected(follow));
  follow::TFollowLimits limits;
  limits.MaxBytes = budget.MaxBytes;
  limits.ByDisk = budget.ByDisk;
  limits.Connections = FConnections;
  limits.SpareBytes = [scratch = &FScratch] { return scratch->SpareBytes(); };
  TSelf self = FSelf;
  follow->Follower = std::make_unique<follow::TManifestFollower>(
      follow->ManifestUrl, std::move(start.Body), start.ContentType, start.Context,
      ViewCookieLookup(FView, follow->Alive), limits, folder,
      [self, follow](const follow::TFollowProgress& progress) {
        if (!*self) return;
        (*self)->FQueue.Expect(follow, progress.BytesExpected > progress.BytesDone
                                           ? progress.BytesExpected - progress.BytesDone
                                           : 0);
        (*self)->Progress(follow, progress.Fraction, progress.BytesDone);
      },
      [self, follow](follow::TFollowResult result) {
        if (*self) (*self)->Ended(follow, std::move(result));
      });
  follow->Follower->Start();
}

void TManifestFollows::Dequeue(TFollow* follow) {
  FWaiting.erase(follow);
  for (TFollow* next : FQueue.Ended(follow)) Run(next);
}

void TManifestFollows::Progress(TFollow* follow, double fraction, uint64_t bytesDone) {
  if (!FFollows.count(follow) || follow->Finished) return;
  follow->Fraction = fraction;
  follow->BytesDone = bytesDone;
  Status();
}

void TManifestFollows::Ended(TFollow* follow, follow::TFollowResult result) {
  if (!FFollows.count(follow) || follow->Finished) return;
  follow->Finished = true;
  Dequeue(follow);
  Status();
  if (!result.Ok) {
    ReportNotFollowed(follow->ManifestUrl, follow->Title, result.Error);
    return Drop(follow);
  }
  if (!result.Stopped.empty())
    std::fprintf(stderr, "tavikon: %s: %s: kept the first %.0f s\n", Shortened(follow->ManifestUrl).c_str(),
                 result.Stopped.c_str(), result.Stream.DurationSeconds);
  // A video kept in part lasts less than the page's player says: its
  // appends are not told apart by that length.
  if (result.Stopped.empty()) FTies.Presented(ManifestVideo(follow->LoadedUrl), result.Stream.DurationSeconds);
  // The built file lies in the follow's folder, which goes with it once
  // the commit is done.
  const bool queued = FCommitter.Post(
      [cache = FCache, page = follow->PageUrl, title = follow->Title, loaded = follow->LoadedUrl,
       stream = result.Stream, manifest = follow->ManifestUrl, self = FSelf, follow]() -> TCommitWorker::TReply {
        TRecordingOutcome outcome = CommitFollowedRecording(*cache, page, title, loaded, stream);
        return [outcome, manifest, title, self, follow] {
          if (!outcome.Committed) {
            const std::string why = "its video is not kept: " + outcome.Reason;
            // A video that an earlier recording holds whole is kept: the
            // desktop is not told otherwise.
            if (outcome.Reason == kEarlierHoldsAll)
              ReportNotFollowed(manifest, why);
            else
              ReportNotFollowed(manifest, title, why);
          }
          if (*self) (*self)->Drop(follow);
        };
      },
      0);
  if (!queued) {
    ReportNotFollowed(follow->ManifestUrl, follow->Title,
                      "its video is not kept: too much is waiting to be committed");
    Drop(follow);
  }
}

void TManifestFollows::Stop(TFollow* follow, const std::string& why) {
  if (!why.empty()) ReportNotFollowed(follow->ManifestUrl, follow->Title, why);
  follow->Finished = true;
  *follow->Alive = false;
  follow->Follower.reset();
  Drop(follow);
  Dequeue(follow);
  Status();
}

void TManifestFollows::Drop(TFollow* follow) {
  if (!FFollows.count(follow)) return;
  follow->Done = true;
  if (!FReap) FReap = g_idle_add(OnReap, this);
}

gboolean TManifestFollows::OnReap(gpointer data) {
  auto* self = static_cast<TManifestFollows*>(data);
  self->FReap = 0;
  for (auto it = self->FFollows.begin(); it != self->FFollows.end();) {
    if (it->second->Done) {
      *it->second->Alive = false;
      it = self->FFollows.erase(it);
    } else {
      ++it;
    }
  }
  return G_SOURCE_REMOVE;
}

void TManifestFollows::Status() {
  size_t running = 0;
  double done = 0;
  for (auto& [raw, follow] : FFollows) {
    if (follow->Finished) continue;
    ++running;
    done += follow->Fraction;
  }
  if (running == 0 && FShownRunning == 0) return;
  FShownRunning = running;
  if (FOnStatus) FOnStatus(running, running ? done / static_cast<double>(running) : 0);
}

std::vector<TFollowSummary> TManifestFollows::FollowSummaries() const {
  std::vector<TFollowSummary> summaries;
  for (const auto& [raw, follow] : FFollows) {
    if (follow->Finished || follow->Done) continue;
    summaries.push_back(
        {follow->Id, RecordingTitle(follow->Title), follow->Follower == nullptr, follow->Fraction, follow->BytesDone});
  }
  std::sort(summaries.begin(), summaries.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
  return summaries;
}

bool TManifestFollows::StopFollow(uint64_t id) {
  for (auto& [raw, follow] : FFollows) {
    if (follow->Id != id || follow->Finished || follow->Done) continue;
    // The user's own choice: said on standard error, not on the desktop.
    // What its page played stays kept, as when a follow fails; what the
    // follow fetched goes here (a follower that can build what it has
    // would be told so instead, and end through Ended).
    ReportNotFollowed(follow->ManifestUrl, "stopped from the list");
    Stop(raw, "");
    return true;
  }
  return false;
}

void TManifestFollows::EndAll() {
  FAsks.clear();
  FToAsk.clear();
  FFetched.clear();
  if (FConnections) {
    // What the asks held goes back with them.
    FConnections->Leave(FAskClient);
    FAskClient = FConnections->Join([this] { Ask(); });
  }
  // Those that wait are dropped with them, their line said as for the others.
  FQueue.Clear();
  FWaiting.clear();
  for (auto& [raw, follow] : FFollows)
    if (!follow->Finished) ReportNotFollowed(follow->ManifestUrl, "the program ended before it was whole");
  for (auto& [raw, follow] : FFollows) *follow->Alive = false;
  FFollows.clear();
  FShownRunning = 0;
}

}  // namespace tavikon
