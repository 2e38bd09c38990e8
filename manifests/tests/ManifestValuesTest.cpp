// The small readers under the manifests: which responses are manifests, DASH
// URL templates and durations.

#include <gtest/gtest.h>

#include "manifests/Urls.h"

#include "manifests/DashValues.h"
#include "manifests/ManifestFollow.h"

namespace tavikon::follow {
namespace {

TEST(ManifestValuesTest, RecognisesManifestResponses) {
  struct TCase {
    const char* Url;
    const char* ContentType;
    bool Manifest;
  };
  // A playlist or DASH type is enough without an extension, in any letter case and with
  // parameters, while a path ending in .m3u8 or .mpd still counts under text/plain, octet-stream
  // or no type at all. The type text/html outweighs the extension, and .m3u8 in a query or a
  // directory name does not make a manifest.
  const TCase cases[] = {
      {"http://h/a/stream", "application/vnd.apple.mpegurl", true},
      {"http://h/a/stream", "Application/X-MpegURL; charset=utf-8", true},
      {"http://h/a/stream", "audio/mpegurl", true},
      {"http://h/a/stream", "application/dash+xml", true},
      {"http://h/a/master.M3U8?token=x.mp4", "text/plain", true},
      {"http://h/a/show.mpd#t=3", "", true},
      {"http://h/a/show.mpd", "application/octet-stream", true},
      {"http://h/a/show.mpd", "text/html", false},        // an error page
      {"http://h/a/seg.ts?list=a.m3u8", "video/mp2t", false},
      {"http://h/a.m3u8/seg.ts", "", false},
  };
  for (const TCase& each : cases)
    EXPECT_EQ(IsManifestResponse(each.Url, each.ContentType), each.Manifest) << each.Url << " " << each.ContentType;
}

// The resolver's shortcut for plain relative paths gives what resolving each one gives.
TEST(ManifestValuesTest, ResolverResolvesAsResolveUrl) {
  // This base has 17 + 8150 + 1 = 8168 characters, so "s1.ts" gives 8173 and the 52-character
  // reference ending the list gives 8220: both ways must also agree on long results.
  const std::string longPath = "http://h.example/" + std::string(8150, 'p') + "/";
  const char* const bases[] = {"http://h.example/a/b/list.m3u8?token=1#f", "https://h.example",
                               "http://h.example/a/../b/./c/", "HTTP://H.example:80/x", longPath.c_str()};
  // Beside plain paths stand references where appending to the base's directory could differ from
  // full resolution: dot segments, a root path, a query, good and broken percent escapes, other
  // schemes and an empty text.
  const char* const references[] = {"s1.ts", "seg/s-1_2~x.m4s", "a/../b.ts", "./c.ts", "/root.ts", "q.ts?x=1",
                                    "x%41.ts", "x%zz.ts", "https://other.example/y.ts", "file:///etc/passwd", "a//b.ts",
                                    "..", "", "0123456789012345678901234567890123456789012345678901"};
  for (const char* base : bases) {
    const TUrlResolver resolver(base);
    for (const char* reference : references) {
      SCOPED_TRACE(std::string(base).substr(0, 60) + " + " + reference);
      EXPECT_EQ(resolver.Resolve(reference), ResolveUrl(base, reference));
      EXPECT_EQ(resolver.Resolves(reference), ResolveUrl(base, reference).has_value());
    }
  }
}

TEST(ManifestValuesTest, ExpandsDashTemplates) {
  TTemplateValues values;
  values.RepresentationId = "v1";
  values.Bandwidth = 800000;
  values.Number = 42;
  values.Time = 90000;
  struct TCase {
    const char* Pattern;
    std::optional<std::string> Url;
  };
  // A width is a minimum: %05d pads 42 to 00042, while %03d leaves 90000 whole, and $$ yields one
  // dollar sign. A bad width or conversion, an unknown name or an unclosed dollar refuses the
  // whole template.
  const TCase cases[] = {
      {"$RepresentationID$/$Bandwidth$/$Number$.m4s", "v1/800000/42.m4s"},
      {"seg-$Number%05d$-$Time%03d$$$.m4s", "seg-00042-90000$.m4s"},
      {"plain.m4s", "plain.m4s"},
      {"$Number%0100d$", std::nullopt},  // wider than any URL should be
      {"$Number%05x$", std::nullopt},
      {"$Index$", std::nullopt},
      {"$Number", std::nullopt},
  };
  for (const TCase& each : cases) EXPECT_EQ(ExpandDashTemplate(each.Pattern, values), each.Url) << each.Pattern;
  // Comes after the loop because the rows above need the number 42.
  values.Number.reset();  // an initialization has no number
  EXPECT_EQ(ExpandDashTemplate("init-$Number$.mp4", values), std::nullopt);
}

TEST(ManifestValuesTest, ReadsIsoDurations) {
  // 3600 + 2 * 60 + 3.5 = 3723.5, and below a day of 86400 seconds plus 1.
  EXPECT_EQ(ReadIsoDuration("PT1H2M3.5S"), 3723.5);
  EXPECT_EQ(ReadIsoDuration("P1DT1S"), 86401);
  EXPECT_EQ(ReadIsoDuration("PT0S"), 0);
  // Zero is a valid duration, so bad text must give nullopt and not 0. The last entry is well
  // formed and is refused for its size alone.
  for (const char* bad : {"", "P", "PT", "1S", "PT1.2.3S", "PT-1S", "PT1X", "P99999999999D"})
    EXPECT_EQ(ReadIsoDuration(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tavikon::follow
