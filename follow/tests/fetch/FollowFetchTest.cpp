// Following a manifest end to end against loopback servers: what is fetched
// (the best rendition, with its audio, keys and ranges), how (cookies only
// to the page's own site, the Referer a browser sends, the browser's
// User-Agent, TLS checked, hostile addresses refused), what ends a follow,
// and the file built, checked
// as a user's player sees it: ffprobe's picture height, duration and frame
// count (against ffprobe reading the same playlist), and a decode by ffmpeg
// that prints nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "MediaServer.h"
#include "StreamMedia.h"
#include "follow/FollowFetch.h"
#include "manifests/tests/support/LargeManifests.h"
#include "platform/MainLoopPost.h"

namespace tavikon::follow::testing {
namespace {

using streams::testing::Probe;
using streams::testing::ReadWholeFile;
using streams::testing::RunCommand;
using streams::testing::TProbe;
using streams::testing::TTempFolder;
namespace fs = std::filesystem;

const char* const PageUrl = "http://127.0.0.1/watch.html";
const char* const UserAgent = "Mozilla/5.0 (X11; Linux x86_64) TavikonTest";
const std::string Media = TAVIKON_FOLLOW_MEDIA;
const char* const Sources =
    "-f lavfi -i testsrc=size=320x240:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 ";
const char* const H264 = "-c:v libx264 -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p ";

// Runs `command` in a folder of its own that becomes Media/name when it
// succeeds; made once, and kept for the next run.
std::string Make(const std::string& name, const std::string& command) {
  std::string folder = Media + "/" + name;
  if (!fs::exists(folder)) {
    fs::create_directories(Media);
    std::string pattern = folder + "-XXXXXX";
    std::string making = mkdtemp(pattern.data());
    std::error_code ignored;
    if (std::system(("cd '" + making + "' && " + command).c_str()) != 0 || rename(making.c_str(), folder.c_str()) != 0)
      fs::remove_all(making, ignored);
  }
  return folder;
}

std::string Hls(const std::string& arguments) {
  return std::string("ffmpeg -nostdin -v error -y ") + Sources + arguments + " -f hls -hls_time 2 -hls_playlist_type vod ";
}

// The first video stream's frames, as ffprobe counts them in a file or a playlist.
int VideoFrames(const std::string& file) {
  std::string count = RunCommand("ffprobe -v error -allowed_extensions ALL -select_streams v:0 -count_packets "
                                 "-show_entries stream=nb_read_packets -of csv=p=0 '" + file + "'");
  return std::atoi(count.c_str());
}

std::string VideoEntry(const std::string& file, const std::string& entry) {
  std::string value = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=" + entry +
                                 " -of csv=p=0 '" + file + "'");
  return value.substr(0, value.find_first_of(",\n"));
}

// The host of a URL ("127.0.0.2").
std::string HostOf(const std::string& url) {
  size_t start = url.find("://") + 3;
  return url.substr(start, url.find_first_of(":/", start) - start);
}

// Cookies as the browser's cookie manager would give them: by the request
// URL's host, answered later on the main loop. asked, when given, keeps the
// URLs asked for.
TCookieLookup CookiesByHost(std::map<std::string, std::string> byHost,
                            std::shared_ptr<std::vector<std::string>> asked = nullptr) {
  return [byHost, asked](const std::string& url, std::function<void(std::string)> reply) {
    if (asked) asked->push_back(url);
    auto found = byHost.find(HostOf(url));
    std::string header = found == byHost.end() ? "" : found->second;
    PostToMainLoop([reply, header] { reply(header); });
  };
}

class FollowFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Ts = Make("ts", Hls(std::string("-map 0:v -map 1:a -map 0:v -map 1:a ") + H264 +
                         "-s:v:0 160x120 -b:v:0 100k -s:v:1 320x240 -b:v:1 400k -c:a aac -b:a 64k "
                         "-master_pl_name master.m3u8 -var_stream_map 'v:0,a:0 v:1,a:1' "
                         "-hls_segment_filename 'r%v-%d.ts' 'r%v.m3u8'"));
    Fmp4 = Make("fmp4", Hls(std::string("-map 0:v -map 1:a ") + H264 +
                             "-c:a aac -b:a 64k -hls_segment_type fmp4 -master_pl_name master.m3u8 "
                             "-var_stream_map 'v:0,agroup:aud a:0,agroup:aud,default:yes' "
                             "-hls_segment_filename 's%v-%d.m4s' 'p%v.m3u8'"));
    // MPEG-TS video with a packed AAC audio rendition (ADTS segments), under a master playlist of its own.
    Packed = Make("packed", Hls(std::string("-map 0:v ") + H264 + "-hls_segment_filename 'v%d.ts' v.m3u8") +
                                " && ffmpeg -nostdin -v error -y " + Sources +
                                "-map 1:a -c:a aac -f segment -segment_time 2 -segment_format adts "
                                "-segment_list audio.m3u8 -segment_list_type m3u8 'a%d.aac'");
    std::ofstream(Packed + "/master.m3u8")
        << "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"a\",DEFAULT=YES,URI=\"audio.m3u8\"\n"
           "#EXT-X-STREAM-INF:BANDWIDTH=400000,CODECS=\"avc1.64000d,mp4a.40.2\",AUDIO=\"aud\"\nv.m3u8\n";
    // The key's IV is not given: each segment's media sequence number is.
    Aes = Make("aes", "head -c 16 /dev/urandom > key.bin && printf 'key.bin\\nkey.bin\\n' > key.info && " +
                          Hls(std::string(H264) + "-c:a aac -hls_key_info_file key.info -hls_segment_filename 'e%d.ts' "
                                                  "aes.m3u8"));
    Single = Make("single", Hls(std::string(H264) + "-c:a aac -hls_flags single_file -hls_segment_filename single.ts "
                                                    "single.m3u8"));
    Joined = Make("joined", Hls(std::string("-map 0:v ") + H264 + "-hls_segment_type fmp4 -hls_fmp4_init_filename "
                                                              "big-init.mp4 -hls_segment_filename 'big%d.m4s' big.m3u8"));
    // Four seconds of a smaller picture, as MPEG-TS and (without audio) as fragmented MP4.
    std::string small = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=4 -f lavfi "
                        "-i sine=frequency=880:duration=4 " + std::string(H264) +
                        "-c:a aac -f hls -hls_time 2 -hls_playlist_type vod ";
    Small = Make("small-parts-2", small + "-hls_segment_filename 'small%d.ts' small.m3u8 && " + small +
                              "-an -hls_segment_type fmp4 -hls_fmp4_init_filename small-init.mp4 "
                              "-hls_segment_filename 'small%d.m4s' smallf.m3u8");
    // 14 s of 4 Mbit/s video whose audio stops from 2 s to 10 s: a silent
    // stretch holds more video than the muxer queues.
    Silent = Make("silent-stretch", "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=14 "
                                    "-f lavfi -i sine=frequency=440:duration=14 "
                                    "-af \"aselect='not(between(t,2,10))'\" " + std::string(H264) +
                                    "-b:v 4M -minrate 4M -maxrate 4M -bufsize 2M -x264-params nal-hrd=cbr -c:a aac "
                                    "-f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename 'q%d.ts' q.m3u8");
    Certificate = Make("certificate", "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
                                      "-subj /CN=127.0.0.2 -addext subjectAltName=IP:127.0.0.2 2>/dev/null");
  }

  void SetUp() override {
    for (const std::string* folder : {&Ts, &Fmp4, &Packed, &Aes, &Single, &Joined, &Small, &Silent, &Certificate})
      ASSERT_TRUE(fs::exists(*folder)) << "the test media could not be made";
    ScratchFolder = Scratch.Path() + "/follow";
  }

  struct TOutcome {
    bool Done = false;
    TFollowResult Result;
    std::vector<TFollowProgress> Progress;
  };

  // Starts following the manifest at url (its body read from file).
  void Start(const std::string& url, const std::string& file, TFollowLimits limits = {},
             TCookieLookup cookies = CookiesByHost({})) {
    Outcome = {};
    Follower = std::make_unique<TManifestFollower>(
        url, ReadWholeFile(file), "application/vnd.apple.mpegurl", TFollowRequestContext{Page, UserAgent},
        std::move(cookies), limits, ScratchFolder,
        [this](const TFollowProgress& progress) { Outcome.Progress.push_back(progress); },
        [this](TFollowResult result) {
          EXPECT_FALSE(Outcome.Done) << "done twice";
          Outcome.Done = true;
          Outcome.Result = std::move(result);
        });
    Follower->Start();
    EXPECT_FALSE(Outcome.Done) << "done from within Start";
  }

  // Turns the main loop until the condition holds; false after the time.
  static bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds time = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + time;
    guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!condition() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return condition();
  }

  TFollowResult Follow(const std::string& url, const std::string& file, TFollowLimits limits = {},
                       TCookieLookup cookies = CookiesByHost({})) {
    Start(url, file, limits, std::move(cookies));
    EXPECT_TRUE(RunUntil([&] { return Outcome.Done; })) << "the follow did not end";
    return Outcome.Result;
  }

  // The file is what a player needs: the duration, the frames of the
  // rendition the oracle reads from the same playlist, nothing wrong in it.
  void ExpectPlayable(const TFollowResult& result, double duration, const std::string& oracle) {
    ASSERT_TRUE(result.Ok) << result.Error;
    ASSERT_EQ(result.Stream.File.rfind(ScratchFolder + "/", 0), 0u);
    TProbe probe = Probe(result.Stream.File);
    EXPECT_NEAR(probe.Duration, duration, 0.2);
    EXPECT_EQ(probe.DecodeErrors, "");
    EXPECT_EQ(VideoFrames(result.Stream.File), VideoFrames(oracle));
    struct stat status {};
    ASSERT_EQ(stat(result.Stream.File.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_FALSE(Outcome.Progress.empty());
    for (size_t i = 1; i < Outcome.Progress.size(); ++i)
      EXPECT_GE(Outcome.Progress[i].Fraction, Outcome.Progress[i - 1].Fraction);
    EXPECT_EQ(Outcome.Progress.back().Fraction, 1.0);
  }

  // Ending the follower removes its folder with all it fetched and built.
  void ExpectNothingLeft() {
    Follower.reset();
    EXPECT_FALSE(fs::exists(ScratchFolder));
    // Its connections close.
    RunUntil([] { return false; }, std::chrono::milliseconds(200));
  }

  static std::string Ts, Fmp4, Packed, Aes, Single, Joined, Small, Silent, Certificate;
  TTempFolder Scratch;
  std::string ScratchFolder;
  std::string Page = PageUrl;  // the page the follow is for
  TOutcome Outcome;
  std::unique_ptr<TManifestFollower> Follower;
};

std::string FollowFetchTest::Ts, FollowFetchTest::Fmp4, FollowFetchTest::Packed, FollowFetchTest::Aes, FollowFetchTest::Single,
    FollowFetchTest::Joined, FollowFetchTest::Small, FollowFetchTest::Silent, FollowFetchTest::Certificate;

TEST_F(FollowFetchTest, TransportStreamsOfTheBestRenditionListedLast) {
  TMediaServer server("127.0.0.1", Ts);
  TFollowResult result = Follow(server.Url("/master.m3u8"), Ts + "/master.m3u8");
  ExpectPlayable(result, 6, Ts + "/r1.m3u8");
  EXPECT_EQ(VideoEntry(result.Stream.File, "height"), "240");
  EXPECT_EQ(result.Stream.Extension, "mp4");
  EXPECT_EQ(Probe(result.Stream.File).Codecs, (std::vector<std::string>{"h264", "aac"}));
  for (const TLoggedRequest& request : server.Log()) {
    EXPECT_EQ(request.Path.rfind("/r0", 0), std::string::npos) << "fetched the lower rendition: " << request.Path;
    // The server's port is not the page's: another origin.
    EXPECT_EQ(request.Referer, "http://127.0.0.1/");
    EXPECT_EQ(request.UserAgent, UserAgent);
  }
  ExpectNothingLeft();
}

TEST_F(FollowFetchTest, VideoWithASeparateAudioRendition) {
  struct TCase {
    const char* Name;
    std::string* Folder;
    const char* Video;
    const char* Audio;
  } cases[] = {
      {"fragmented MP4", &Fmp4, "/p0.m3u8", "/p1.m3u8"},
      {"MPEG-TS video, packed AAC audio", &Packed, "/v.m3u8", "/audio.m3u8"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TMediaServer server("127.0.0.1", *test.Folder);
    TFollowResult result = Follow(server.Url("/master.m3u8"), *test.Folder + "/master.m3u8");
    ExpectPlayable(result, 6, *test.Folder + test.Video);
    EXPECT_EQ(Probe(result.Stream.File).Codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(server.Requests(test.Audio), 1);
    ExpectNothingLeft();
  }
}

TEST_F(FollowFetchTest, VideoGoesOnWholeWhereItsSoundStops) {
  // More video than the muxer queues goes by without a sound frame.
  TMediaServer video("127.0.0.1", Silent);
  TMediaServer shortAudio("127.0.0.1", Packed);
  std::string master = Scratch.Path() + "/short-audio.m3u8";
  std::ofstream(master) << "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"a\",DEFAULT=YES,URI=\""
                        << shortAudio.Url("/audio.m3u8")
                        << "\"\n#EXT-X-STREAM-INF:BANDWIDTH=4000000,CODECS=\"avc1.64001e,mp4a.40.2\",AUDIO=\"aud\"\n"
                        << video.Url("/q.m3u8") << "\n";
  struct TCase {
    const char* Name;
    std::string Url, File;
    double SoundStops, SoundResumes;  // 0: it does not
  } cases[] = {
      {"the sound falls silent from 2 s to 10 s", video.Url("/q.m3u8"), Silent + "/q.m3u8", 2, 10},
      {"an audio rendition of 6 s", video.Url("/short-audio.m3u8"), master, 6, 0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TFollowResult result = Follow(test.Url, test.File);
    ExpectPlayable(result, 14, Silent + "/q.m3u8");
    if (HasFatalFailure()) return;
    EXPECT_EQ(Probe(result.Stream.File).Codecs, (std::vector<std::string>{"h264", "aac"}));
    // The sound is where it was, in step with the picture.
    std::istringstream lines(RunCommand("ffprobe -v error -select_streams a -show_entries packet=pts_time "
                                        "-of csv=p=0 '" + result.Stream.File + "'"));
    double last = 0, stops = 0, resumes = 0;
    for (std::string line; std::getline(lines, line);) {
      double time = std::stod(line);
      if (time - last > 1 && !resumes) {
        stops = last;
        resumes = time;
      }
      last = time;
    }
    EXPECT_NEAR(resumes ? stops : last, test.SoundStops, 0.1);
    EXPECT_NEAR(resumes, test.SoundResumes, 0.1);
    ExpectNothingLeft();
  }
}

TEST_F(FollowFetchTest, EncryptedAndRangedSegments) {
  struct TCase {
    const char* Name;
    std::string* Folder;
    const char* Playlist;
  } cases[] = {
      {"AES-128, IV from the sequence number", &Aes, "/aes.m3u8"},
      {"byte ranges of one file", &Single, "/single.m3u8"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TMediaServer server("127.0.0.1", *test.Folder);
    TFollowResult result = Follow(server.Url(test.Playlist), *test.Folder + test.Playlist);
    ExpectPlayable(result, 6, *test.Folder + test.Playlist);
    ExpectNothingLeft();
  }
}

TEST_F(FollowFetchTest, CookiesGoOnlyToThePagesOwnSite) {
  TMediaServer site("127.0.0.1", Ts);
  TMediaServer segments("127.0.0.2", Ts);
  Page = site.Url("/watch.html?v=1#t=30");
  // The media playlist names its segments on the other host, the last one
  // through a redirect from the site.
  std::string playlist = std::regex_replace(ReadWholeFile(Ts + "/r1.m3u8"), std::regex("^(r1-[01]\\.ts)$",
                                            std::regex::multiline), segments.Url("/$1"));
  site.Serve("/r1.m3u8", playlist);
  site.SetHook([&](const TLoggedRequest& request) {
    return request.Path == "/r1-2.ts" ? TMediaServer::Redirect(segments.Url("/r1-2.ts")) : TMediaServer::Normally();
  });
  // Slow answers, so that requests overlap as far as the follow lets them.
  segments.SetDelay(100);
  auto asked = std::make_shared<std::vector<std::string>>();
  TFollowResult result = Follow(site.Url("/master.m3u8"), Ts + "/master.m3u8", {},
                                CookiesByHost({{"127.0.0.1", "site=one"}, {"127.0.0.2", "cdn=two"}}, asked));
  ASSERT_TRUE(result.Ok) << result.Error;
  EXPECT_EQ(site.Requests("/r1.m3u8"), 1);
  EXPECT_EQ(site.Requests("/r1-2.ts"), 1);
  EXPECT_EQ(segments.Log().size(), 3u);
  // The page's own origin gets its address without the fragment, another
  // site its origin alone and no cookie: the page's player would send none.
  for (const TLoggedRequest& request : site.Log()) {
    EXPECT_EQ(request.Cookie, "site=one") << request.Path;
    EXPECT_EQ(request.Referer, site.Url("/watch.html?v=1")) << request.Path;
  }
  for (const TLoggedRequest& request : segments.Log()) {
    EXPECT_EQ(request.Cookie, "") << request.Path;
    EXPECT_EQ(request.Referer, site.Url("/")) << request.Path;
  }
  for (const std::string& url : *asked) EXPECT_EQ(HostOf(url), "127.0.0.1") << url;
  // All three of its segments at once: a follow takes up to six requests per server.
  EXPECT_EQ(segments.MostAtOnce(), 3);
}

TEST_F(FollowFetchTest, AddressesAPlayerCouldNotFetchEndTheFollowAndReachNoOne) {
  TMediaServer site("127.0.0.1", Ts);
  TMediaServer other("127.0.0.2", Ts);
  std::string siteHost = site.Url("").substr(7);    // 127.0.0.1:PORT
  std::string otherHost = other.Url("").substr(7);  // 127.0.0.2:PORT
  // Read by a browser as 127.0.0.1 (whose cookie would be asked for), by libsoup as 127.0.0.2.
  std::string smuggled = "http://" + siteHost + "\\@" + otherHost + "/r1-1.ts";
  struct TCase {
    const char* Name;
    std::string Page;
    std::string Segment;   // what the playlist lists for its second segment
    std::string Redirect;  // where the site sends a request for it, if anywhere
    const char* Error;
  } cases[] = {
      {"a backslash before user info", PageUrl, smuggled, "", "backslash"},
      {"a redirect to a backslash before user info", PageUrl, "r1-1.ts", smuggled, "backslash"},
      {"user info", PageUrl, "http://" + siteHost + "@" + otherHost + "/r1-1.ts", "", "user"},
      {"a redirect to an encoded @ in the host", PageUrl, "r1-1.ts", "http://127.0.0.1%40" + otherHost + "/r1-1.ts",
       "host"},
      {"a tab in a redirect", PageUrl, "r1-1.ts", other.Url("/r1-1.ts") + "\tx", "tab"},
      {"http from an https page", "https://127.0.0.1/watch.html", "r1-1.ts", "", "mixed content"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    std::string playlist = std::regex_replace(ReadWholeFile(Ts + "/r1.m3u8"),
                                              std::regex("^r1-1\\.ts$", std::regex::multiline), test.Segment);
    site.Serve("/r1.m3u8", playlist);
    std::string redirect = test.Redirect;
    site.SetHook([redirect](const TLoggedRequest& request) {
      return request.Path == "/r1-1.ts" && !redirect.empty() ? TMediaServer::Redirect(redirect)
                                                              : TMediaServer::Normally();
    });
    Page = test.Page;
    auto asked = std::make_shared<std::vector<std::string>>();
    TFollowResult result = Follow(site.Url("/master.m3u8"), Ts + "/master.m3u8", {},
                                  CookiesByHost({{"127.0.0.1", "site=one"}}, asked));
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("refused"), std::string::npos) << result.Error;
    EXPECT_NE(result.Error.find(test.Error), std::string::npos) << result.Error;
    EXPECT_EQ(result.Error.find('\n'), std::string::npos);
    EXPECT_EQ(other.Log().size(), 0u);
    for (const std::string& url : *asked) EXPECT_EQ(url.find_first_of("\\@"), std::string::npos) << url;
    ExpectNothingLeft();
  }
}

TEST_F(FollowFetchTest, WhatEndsAFollowKeepsNothing) {
  std::string certificate = ReadWholeFile(Certificate + "/cert.pem") + ReadWholeFile(Certificate + "/key.pem");
  struct TCase {
    const char* Name;
    std::function<void(TMediaServer& site, TMediaServer& segments)> Prepare;
    TFollowLimits Limits;
    const char* Error;
    int SegmentRequests;  // at the other host, -1: not counted
  } cases[] = {
      {"a segment host whose certificate no authority signed", nullptr, {}, "certificate", -1},
      {"a segment that stays 404",
       [](TMediaServer&, TMediaServer& segments) {
         segments.SetHook([](const TLoggedRequest& request) {
           return request.Path == "/r1-1.ts" ? TMediaServer::Status(404) : TMediaServer::Normally();
         });
       },
       {}, "404", -1},
      {"a segment server that never answers",
       [](TMediaServer&, TMediaServer& segments) {
         segments.SetHook([](const TLoggedRequest&) { return TMediaServer::Never(); });
       },
       {kFetchBoundWithoutLimit, 2, 1, 3}, "nothing came", -1},
      {"a segment server that sends a byte now and then",
       [](TMediaServer&, TMediaServer& segments) {
         segments.SetHook([](const TLoggedRequest& request) {
           return request.Path == "/r1-1.ts" ? TMediaServer::Trickle(1000000) : TMediaServer::Normally();
         });
       },
       {kFetchBoundWithoutLimit, 2, 30, 2, 1}, "crawled", -1},
      {"a follow that makes no progress while its requests wait",
       [](TMediaServer&, TMediaServer& segments) {
         segments.SetHook([](const TLoggedRequest&) { return TMediaServer::Never(); });
       },
       {kFetchBoundWithoutLimit, 2, 30, 3, 60, 2}, "no progress for 2 seconds", -1},
      {"a presentation larger than the cache's limit", nullptr, {200 * 1024}, "limit", 0},
      {"a disk that can spare nothing", nullptr, {.MaxBytes = 0, .ByDisk = true}, "the disk is nearly full", 0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    bool tls = std::string(test.Error) == "certificate";
    TMediaServer site("127.0.0.1", Ts);
    TMediaServer segments("127.0.0.2", Ts, tls ? certificate : "");
    std::string playlist = std::regex_replace(ReadWholeFile(Ts + "/r1.m3u8"), std::regex("^(r1-\\d+\\.ts)$",
                                              std::regex::multiline), segments.Url("/$1"));
    site.Serve("/r1.m3u8", playlist);
    if (test.Prepare) test.Prepare(site, segments);
    TFollowResult result = Follow(site.Url("/master.m3u8"), Ts + "/master.m3u8", test.Limits);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find(test.Error), std::string::npos) << result.Error;
    EXPECT_EQ(result.Error.find('\n'), std::string::npos);
    if (std::string(test.Error) == "404") {
      EXPECT_EQ(segments.Requests("/r1-1.ts"), 3);
    }
    if (std::string(test.Error) == "crawled") {
      EXPECT_EQ(segments.Requests("/r1-1.ts"), 2);  // tried again, as any failed request
    }
    if (test.SegmentRequests == 0) {
      EXPECT_EQ(segments.Log().size(), 0u);
    }
    ExpectNothingLeft();
  }
}

// The disk, not the cache's limit, bounds a followed video: one larger than
// any small cache is fetched whole while the disk can spare it (and the file
// built from it, as large again); one that passes the disk's bound midway,
// or that is stopped, keeps the whole segments from its start as a playable
// file and says why it stopped. One request at a time, so that where the
// bound falls is where the test puts it.
TEST_F(FollowFetchTest, TheDiskBoundsAFollowAndKeepsItsStart) {
  // ts/r1: segments of 57904, 75012 and 81968 bytes (6 s). fmp4: init
  // segments of 827 and 777 bytes, then video and audio segments of about
  // 15 and 16.5 KB each, in time order.
  auto disk = [](uint64_t spare, std::shared_ptr<int> asked) -> TSpareBytes {
    return [spare, asked]() -> std::optional<uint64_t> {
      ++*asked;
      return spare;
    };
  };
  struct TCase {
    const char* Name;
    std::string* Folder;
    const char* Video;         // the rendition's playlist, for the frame count of the whole
    uint64_t MaxBytes;         // the budget the follow started with (ByDisk)
    uint64_t Spare;            // what the fake disk says it can spare, as often as asked
    bool StopAtThird;          // StopAndKeep once the third media segment is asked for
    double Seconds;            // what is kept
  } cases[] = {
      {"transport streams within the disk", &Ts, "/r1.m3u8", 100 << 20, 100 << 20, false, 6},
      {"transport streams past the budget", &Ts, "/r1.m3u8", 2 * 140000, 100 << 20, false, 4},
      {"transport streams past what the disk says", &Ts, "/r1.m3u8", 100 << 20, 2 * 140000, false, 4},
      {"separate fragmented MP4 tracks past the budget", &Fmp4, "/p0.m3u8", 2 * 70000, 100 << 20, false, 4},
      {"transport streams stopped", &Ts, "/r1.m3u8", 100 << 20, 100 << 20, true, 4},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TMediaServer server("127.0.0.1", *test.Folder);
    if (test.StopAtThird)
      server.SetHook([](const TLoggedRequest& request) {
        return request.Path == "/r1-2.ts" ? TMediaServer::Never() : TMediaServer::Normally();
      });
    auto asked = std::make_shared<int>(0);
    TFollowLimits limits{.MaxBytes = test.MaxBytes, .PerHost = 1, .ByDisk = true,
                         .SpareBytes = disk(test.Spare, asked)};
    Start(server.Url("/master.m3u8"), *test.Folder + "/master.m3u8", limits);
    if (test.StopAtThird) {
      ASSERT_TRUE(RunUntil([&] { return server.Requests("/r1-2.ts") > 0; }));
      Follower->StopAndKeep("stopped");
    }
    ASSERT_TRUE(RunUntil([&] { return Outcome.Done; })) << "the follow did not end";
    const TFollowResult& result = Outcome.Result;
    ASSERT_TRUE(result.Ok) << result.Error;
    const bool whole = test.Seconds == 6;
    EXPECT_EQ(result.Stopped, whole ? "" : test.StopAtThird ? "stopped" : "the disk is nearly full");
    EXPECT_EQ(result.Stream.Cut, whole              ? EKeptPart::Whole
                                 : test.StopAtThird ? EKeptPart::UpToStop
                                                    : EKeptPart::UpToFullDisk);
    TProbe probe = Probe(result.Stream.File);
    EXPECT_NEAR(probe.Duration, test.Seconds, 0.2);
    EXPECT_EQ(probe.Codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(probe.DecodeErrors, "");
    EXPECT_EQ(VideoFrames(result.Stream.File),
              whole ? VideoFrames(*test.Folder + test.Video) : static_cast<int>(test.Seconds * 25));
    EXPECT_EQ(Outcome.Progress.back().Fraction, 1.0);
    // The disk is asked once, then every few megabytes or seconds.
    EXPECT_GE(*asked, 1);
    EXPECT_LE(*asked, 3);
    ExpectNothingLeft();
  }
}

TEST_F(FollowFetchTest, ARangeAnsweredWithTheWholeFileCountsWhatItSkips) {
  TMediaServer server("127.0.0.1", Single);
  server.SetHook([](const TLoggedRequest&) { return TMediaServer::WholeFile(); });
  uint64_t file = fs::file_size(Single + "/single.ts");
  // The presentation fits; the whole file sent again for each range does not.
  TFollowLimits limits{file + file / 10};
  // One range at a time, so that each starts with what the ranges before it
  // left of the bound and is refused as its bytes come (side by side, all
  // three start with the whole bound and the follow's count refuses them as
  // they end, in whatever order they end).
  limits.PerHost = 1;
  TFollowResult result = Follow(server.Url("/single.m3u8"), Single + "/single.m3u8", limits);
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Error.find("the server sent the whole file for a range at "), std::string::npos) << result.Error;
  EXPECT_NE(result.Error.find("bound"), std::string::npos) << result.Error;
  ExpectNothingLeft();
}

TEST_F(FollowFetchTest, FollowsKeepToTheProgramsConnectionsPerServerTogether) {
  TMediaServer server("127.0.0.1", Ts);
  // Slow answers, so that requests overlap as far as the follows let them:
  // two of each follow's own, three of the program's.
  server.SetDelay(100);
  TFollowLimits limits;
  limits.Connections = std::make_shared<TServerConnections>(3);
  TOutcome second;
  auto other = std::make_unique<TManifestFollower>(
      server.Url("/master.m3u8"), ReadWholeFile(Ts + "/master.m3u8"), "application/vnd.apple.mpegurl",
      TFollowRequestContext{PageUrl, UserAgent}, CookiesByHost({}), limits, ScratchFolder + "-2",
      [](const TFollowProgress&) {},
      [&](TFollowResult result) {
        second.Done = true;
        second.Result = std::move(result);
      });
  Start(server.Url("/master.m3u8"), Ts + "/master.m3u8", limits);
  other->Start();
  ASSERT_TRUE(RunUntil([&] { return Outcome.Done && second.Done; })) << "the follows did not end";
  EXPECT_TRUE(Outcome.Result.Ok) << Outcome.Result.Error;
  EXPECT_TRUE(second.Result.Ok) << second.Result.Error;
  EXPECT_EQ(server.MostAtOnce(), 3);
  other.reset();
  ExpectNothingLeft();
  EXPECT_EQ(limits.Connections->Running(server.Url("/")), 0u);
}

TEST_F(FollowFetchTest, AFollowTakesAsManyRequestsAtOnceAsTheProgramsCountPerServerGives) {
  // Seven segments, answered slowly, so that requests overlap as far as the
  // follow lets them: six, as a browser opens to one server, or fewer when
  // the program's count is lower.
  struct TCase {
    const char* Name;
    unsigned ProgramsCount;
    int AtOnce;
  } cases[] = {
      {"the program's count", TServerConnections::kPerServer, 6},
      {"a lower count", 4, 4},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TMediaServer server("127.0.0.1", Silent);
    server.SetDelay(200);
    TFollowLimits limits;
    limits.Connections = std::make_shared<TServerConnections>(test.ProgramsCount);
    TFollowResult result = Follow(server.Url("/q.m3u8"), Silent + "/q.m3u8", limits);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(server.MostAtOnce(), test.AtOnce);
    ExpectNothingLeft();
    EXPECT_EQ(limits.Connections->Running(server.Url("/")), 0u);
  }
}

TEST_F(FollowFetchTest, AWrongKeyFailsRatherThanKeepingNoise) {
  TMediaServer server("127.0.0.1", Aes);
  server.Serve("/key.bin", "0123456789abcdef");
  TFollowResult result = Follow(server.Url("/aes.m3u8"), Aes + "/aes.m3u8");
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Error.find("decrypt"), std::string::npos) << result.Error;
}

TEST_F(FollowFetchTest, AnExpiredSegmentUrlFetchesItsPlaylistAgainOnce) {
  TMediaServer server("127.0.0.1", Ts);
  std::string text = ReadWholeFile(Ts + "/r1.m3u8");
  auto signedWith = [&](const std::string& token) {
    return std::regex_replace(text, std::regex("^(r1-\\d+\\.ts)$", std::regex::multiline), "$1?token=" + token);
  };
  server.Serve("/r1.m3u8", signedWith("1"));
  // The first segment is served; then the first token has expired and the
  // playlist names segments with a fresh one.
  bool expired = false;
  server.SetHook([&](const TLoggedRequest& request) {
    if (request.Path.rfind("/r1-", 0) != 0) return TMediaServer::Normally();
    if (request.Query == "token=1" && expired) return TMediaServer::Status(403);
    if (!expired) server.Serve("/r1.m3u8", signedWith("2"));
    expired = true;
    return TMediaServer::Normally();
  });
  TFollowResult result = Follow(server.Url("/master.m3u8"), Ts + "/master.m3u8");
  ExpectPlayable(result, 6, Ts + "/r1.m3u8");
  EXPECT_EQ(server.Requests("/r1.m3u8"), 2);
}

TEST_F(FollowFetchTest, ADiscontinuityWithANewPictureSizePlaysThrough) {
  struct TCase {
    const char* Name;
    std::string* Large;
    const char* LargeMap;  // the EXT-X-MAP of each part, none for MPEG-TS
    const char* LargeSegment;
    const char* SmallMap;
    const char* SmallSegment;
  } cases[] = {
      {"MPEG-TS", &Ts, nullptr, "/r1-%d.ts", nullptr, "/small%d.ts"},
      {"fragmented MP4, video alone", &Joined, "/big-init.mp4", "/big%d.m4s", "/small-init.mp4", "/small%d.m4s"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TMediaServer large("127.0.0.1", *test.Large);
    TMediaServer small("127.0.0.1", Small);
    // 6 s at 320x240, then 4 s at 160x120 whose times start again; the
    // playlist's durations are a little short, as rounded ones are.
    std::string playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    auto part = [&](TMediaServer& server, const char* map, const char* segment, int count) {
      if (map) playlist += "#EXT-X-MAP:URI=\"" + server.Url(map) + "\"\n";
      for (int i = 0; i < count; ++i) {
        char name[64];
        snprintf(name, sizeof name, segment, i);
        playlist += "#EXTINF:1.98,\n" + server.Url(name) + "\n";
      }
    };
    part(large, test.LargeMap, test.LargeSegment, 3);
    playlist += "#EXT-X-DISCONTINUITY\n";
    part(small, test.SmallMap, test.SmallSegment, 2);
    playlist += "#EXT-X-ENDLIST\n";
    std::string file = Scratch.Path() + "/joined.m3u8";
    std::ofstream(file) << playlist;
    TFollowResult result = Follow(large.Url("/joined.m3u8"), file);
    ASSERT_TRUE(result.Ok) << result.Error;
    TProbe probe = Probe(result.Stream.File);
    EXPECT_EQ(probe.DecodeErrors, "");
    EXPECT_NEAR(probe.Duration, 10, 0.2);
    std::string widths = RunCommand("ffprobe -v error -select_streams v -show_entries frame=width -of csv=p=0 '" +
                                    result.Stream.File + "' | cut -d, -f1 | grep . | sort | uniq -c");
    EXPECT_NE(widths.find("150 320"), std::string::npos) << widths;
    EXPECT_NE(widths.find("100 160"), std::string::npos) << widths;
    // Decode times only grow, in each stream.
    for (const char* stream : {"v", "a"}) {
      std::string times = RunCommand(std::string("ffprobe -v error -select_streams ") + stream +
                                     " -show_entries packet=dts_time -of csv=p=0 '" + result.Stream.File + "'");
      std::istringstream lines(times);
      double last = -1;
      for (std::string line; std::getline(lines, line);) {
        double time = std::stod(line);
        EXPECT_GT(time, last) << stream;
        last = time;
      }
    }
    ExpectNothingLeft();
  }
}

TEST_F(FollowFetchTest, EndingTheFollowerMidwayStopsItAndKeepsNothing) {
  TMediaServer server("127.0.0.1", Ts);
  server.SetHook([](const TLoggedRequest& request) {
    return request.Path == "/r1-2.ts" ? TMediaServer::Never() : TMediaServer::Normally();
  });
  Start(server.Url("/master.m3u8"), Ts + "/master.m3u8");
  ASSERT_TRUE(RunUntil([&] { return server.Requests("/r1-2.ts") > 0; }));
  ASSERT_TRUE(fs::exists(ScratchFolder + "/v-0"));
  ExpectNothingLeft();
  // What was under way ends quietly.
  RunUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_FALSE(Outcome.Done);
}

// A manifest that names MaxSegments segments of long URLs is read while the
// main loop goes on answering, and the follow ends (here its first requests
// find nothing).
TEST_F(FollowFetchTest, AManifestOfLongUrlsLeavesTheMainLoopAnswering) {
  TMediaServer server("127.0.0.1", Ts);
  server.SetHook([](const TLoggedRequest&) { return TMediaServer::Status(404); });
  const std::string dash = LongDirectory(server.Url(""), 8100);
  const std::string hls = LongDirectory(server.Url(""), 8000);
  struct TCase {
    const char* Name;
    std::string Url, Body;
  } cases[] = {
      {"an MPD of a few kilobytes", server.Url("/m.mpd"), LargeMpd(dash, 200'000)},
      {"an HLS playlist of MaxSegments", hls + "media.m3u8", LargeMediaPlaylist(200'000, "", "key")},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    const std::string file = Scratch.Path() + "/manifest";
    std::ofstream(file, std::ios::binary) << each.Body;
    struct TTicks {
      std::chrono::steady_clock::time_point Last = std::chrono::steady_clock::now();
      std::chrono::steady_clock::duration Longest{};
    } ticks;
    guint ticker = g_timeout_add(10, [](gpointer data) -> gboolean {
      auto* ticks = static_cast<TTicks*>(data);
      const auto now = std::chrono::steady_clock::now();
      ticks->Longest = std::max(ticks->Longest, now - ticks->Last);
      ticks->Last = now;
      return G_SOURCE_CONTINUE;
    }, &ticks);
    ticks.Last = std::chrono::steady_clock::now();
    const TFollowResult result = Follow(each.Url, file);
    g_source_remove(ticker);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("404"), std::string::npos) << result.Error;
    // Far above what a turn of the loop takes: a manifest read on it took seconds.
    EXPECT_LT(ticks.Longest, std::chrono::seconds(1));
    ExpectNothingLeft();
  }
}

}  // namespace
}  // namespace tavikon::follow::testing
