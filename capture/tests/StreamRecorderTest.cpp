// The journal of what pages append to their MediaSource buffers, the
// addresses its operations come by, and the entry a recording becomes.

#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <fstream>
#include <sstream>

#include "capture/RecordRequest.h"
#include "capture/RecordingEntry.h"
#include "capture/StreamRecorder.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, so they compare exactly with what was appended.
// A file that cannot be opened gives an empty string, just as an empty file does.
std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// One temporary folder per test, with a scratch folder inside it for each recorder the test asks
// for. The recorder's report lines land in FReports, where a test can count and read them.
class StreamRecorderTest : public ::testing::Test {
 protected:
  // Replaces the fixture's recorder, so a reference from an earlier call dangles once this
  // returns. FScratch moves on to the new folder, and ScratchBytes with it, but FReports keeps its
  // lines until a test clears them.
  TStreamRecorder& Recorder(TRecordLimits limits = TRecordLimits()) {
    // Each recorder a scratch folder of its own.
    FScratch = FFolder / ("scratch-" + std::to_string(++FRecorders));
    fs::create_directories(FScratch);
    // The new recorder is built before the assignment destroys the old one, so both exist for a
    // moment; their separate folders keep them apart.
    FRecorder = std::make_unique<TStreamRecorder>(FScratch, limits,
                                                  [this](const std::string& line) { FReports.push_back(line); });
    return *FRecorder;
  }
  // An operation on stream 1 unless the caller changes it. The address carries a fragment on
  // purpose: the finished stream is expected to come back without it.
  static TRecordOp Op(TRecordOpKind kind, const std::string& token, uint32_t buffer = 1) {
    TRecordOp op;
    op.Kind = kind;
    op.Token = token;
    op.Stream = 1;
    op.Buffer = buffer;
    op.MimeType = "video/mp4";
    op.PageUrl = "https://v.example.com/watch?v=1#t=5";
    op.Title = "Clip";
    return op;
  }
  // The whole of an append, in two writes; the reply to its end.
  static TRecordReply Append(TStreamRecorder& recorder, const std::string& token, const std::string& bytes,
                             double offset = 0) {
    TRecordOp op = Op(TRecordOpKind::Append, token);
    // Announces exactly the number of bytes that follow, so the append counts as complete when it
    // ends.
    op.Size = bytes.size();
    op.TimestampOffset = offset;
    TRecordReply reply;
    std::optional<uint64_t> append = recorder.BeginAppend(op, reply);
    // With no id there is nothing to write or end; the reason is in the reply that BeginAppend
    // filled in.
    if (!append) return reply;
    // The halves need not be equal: 9 bytes go as 4 and 5, and a single byte as an empty write
    // followed by the byte. The results are not looked at here, since a refusal has to show in the
    // reply to the end.
    recorder.Write(*append, bytes.data(), bytes.size() / 2);
    recorder.Write(*append, bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2);
    return recorder.EndAppend(*append);
  }

  // What the scratch folder holds, every stream's files together.
  uint64_t ScratchBytes() const {
    // Adds up file sizes as the file system gives them, so bytes of an append still open or since
    // abandoned count as well.
    uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(FScratch))
      if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
  }

  test::TTempFolder FFolder;
  fs::path FScratch;
  int FRecorders = 0;
  std::vector<std::string> FReports;
  // Declared last and so destroyed first, while the folder it writes to and the list its callback
  // appends to still exist.
  std::unique_ptr<TStreamRecorder> FRecorder;
};

TEST_F(StreamRecorderTest, AppendsAreWrittenOneAfterAnotherAndHandedOverWhenThePageIsLeft) {
  TStreamRecorder& recorder = Recorder();
  std::string token = *recorder.Grant();
  ASSERT_EQ(recorder.Apply(Op(TRecordOpKind::AddBuffer, token)), TRecordReply::Ok);
  EXPECT_EQ(Append(recorder, token, "init"), TRecordReply::Ok);
  EXPECT_EQ(Append(recorder, token, "segment-1", -1.5), TRecordReply::Ok);

  // Cut short: the page announced more than came; taken out again.
  TRecordOp cut = Op(TRecordOpKind::Append, token);
  cut.Size = 100;
  TRecordReply reply;
  std::optional<uint64_t> append = recorder.BeginAppend(cut, reply);
  // The id is dereferenced below, so the test has to end here if the append was not accepted.
  ASSERT_TRUE(append);
  recorder.Write(*append, "xx", 2);
  recorder.EndAppend(*append);
  // Overlong: more than announced.
  cut.Size = 1;
  append = recorder.BeginAppend(cut, reply);
  ASSERT_TRUE(append);
  EXPECT_FALSE(recorder.Write(*append, "yy", 2));
  recorder.EndAppend(*append);
  // The next append is accepted after two failed ones, so a short or overlong append costs its own
  // bytes and not the stream.
  EXPECT_EQ(Append(recorder, token, "segment-2"), TRecordReply::Ok);

  TRecordOp note = Op(TRecordOpKind::Note, token);
  note.Title = "Clip, renamed";
  // Same address as the stream's apart from nothing, so this title replaces the first one.
  recorder.Apply(note);
  note.PageUrl = "https://v.example.com/watch?v=2";  // moved on with pushState: not this stream's title
  note.Title = "Another clip";
  note.Duration = 596.5;  // what the MediaSource says the video lasts
  // The address now differs, so the title is ignored, yet the duration is still taken: it
  // describes the MediaSource and not the page's address.
  recorder.Apply(note);

  std::vector<TFinishedStream> left = recorder.LeavePage();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].PageUrl, "https://v.example.com/watch?v=1");
  EXPECT_EQ(left[0].Title, "Clip, renamed");
  EXPECT_EQ(left[0].Duration, 596.5);
  ASSERT_EQ(left[0].Buffers.size(), 1u);
  const TRecordedBuffer& buffer = left[0].Buffers[0];
  EXPECT_EQ(buffer.MimeType, "video/mp4");
  // Neither "xx" nor "yy" is in the file, so both failed appends were cut back out before the next
  // one was written.
  EXPECT_EQ(Contents(buffer.DataFile), "initsegment-1segment-2");
  ASSERT_EQ(buffer.Appends.size(), 3u);
  // Offsets count within the data file: "init" takes 0 to 3, "segment-1" the 9 bytes from 4, and
  // so the third append starts at 4 + 9 = 13. The failed appends have no entry and leave no gap.
  EXPECT_EQ(buffer.Appends[1].Offset, 4u);
  EXPECT_EQ(buffer.Appends[1].Size, 9u);
  EXPECT_EQ(buffer.Appends[1].TimestampOffset, -1.5);
  EXPECT_EQ(buffer.Appends[2].Offset, 13u);

  // The page's tokens went with it.
  EXPECT_EQ(recorder.Apply(Op(TRecordOpKind::AddBuffer, token)), TRecordReply::Refused);
  EXPECT_TRUE(recorder.LeavePage().empty());
}

TEST_F(StreamRecorderTest, APageReachesOnlyItsOwnTokensStreams) {
  TStreamRecorder& recorder = Recorder();
  std::string mine = *recorder.Grant();
  std::string other = *recorder.Grant();
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine.size(), 32u);
  recorder.Apply(Op(TRecordOpKind::AddBuffer, mine));
  // This token was granted too, but stream 1 was opened under the first one. Streams are looked up
  // by token and number together, so the same number under another token finds nothing.
  EXPECT_EQ(Append(recorder, other, "forged"), TRecordReply::Refused);
  EXPECT_EQ(Append(recorder, "made-up", "forged"), TRecordReply::Refused);
  EXPECT_EQ(recorder.Apply(Op(TRecordOpKind::End, "made-up")), TRecordReply::Refused);
  EXPECT_EQ(recorder.Apply(Op(TRecordOpKind::AddBuffer, mine)), TRecordReply::Refused) << "the same buffer twice";
}

TEST_F(StreamRecorderTest, AStreamPastItsBoundStopsWithOneLineAndKeepsWhatItHad) {
  TRecordLimits limits;
  // The first 8 bytes fit under 10; 5 more would make 13 and stop the stream. The single byte
  // after that would fit by count (8 + 1 = 9) but is turned away, because a stopped stream does
  // not start again.
  limits.StreamBytes = 10;
  TStreamRecorder& recorder = Recorder(limits);
  std::string token = *recorder.Grant();
  recorder.Apply(Op(TRecordOpKind::AddBuffer, token));
  EXPECT_EQ(Append(recorder, token, "12345678"), TRecordReply::Ok);
  EXPECT_EQ(Append(recorder, token, "12345"), TRecordReply::Stop);
  EXPECT_EQ(Append(recorder, token, "1"), TRecordReply::Stop);
  EXPECT_EQ(FReports.size(), 1u);
  // Reaching the bound does not discard the stream: leaving the page still hands it over with the
  // one append that was complete.
  std::vector<TFinishedStream> left = recorder.LeavePage();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(Contents(left[0].Buffers[0].DataFile), "12345678");
}

// The disk, not a fixed bound, ends a long recording: an append that the
// disk could not hold along with the file built from its stream (as large
// again) stops the stream, which is handed over at once as far as it got.
// The disk is asked once every few megabytes, not on every append.
TEST_F(StreamRecorderTest, AStreamPastWhatTheDiskSparesIsKeptAsFarAsItGot) {
  struct TCase {
    const char* Name;
    // What the disk is said to have free. An append needs twice the stream's new length: with 1000
    // spare, 8 bytes need 16 and fit, while 8 + 500 need 1016 and do not. With 10 spare, even the
    // first 8 bytes need 16.
    uint64_t Spare;
    std::vector<std::string> Appends;
    std::string Kept;  // when the disk stopped it
  } cases[] = {
      {"the disk holds it all", 1 << 20, {"12345678", std::string(500, 'x')}, ""},
      {"the second append passes the disk", 1000, {"12345678", std::string(500, 'x'), "1"}, "12345678"},
      {"the first already does", 10, {"12345678"}, ""},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // The fixture is shared by the cases, so lines from the one before would spoil the count
    // below.
    FReports.clear();
    // Held through a shared pointer so that copies of the limits, and of the function in them,
    // count into the same number the test reads.
    auto asked = std::make_shared<int>(0);
    TRecordLimits limits;
    limits.SpareBytes = [asked, spare = test.Spare]() -> std::optional<uint64_t> {
      ++*asked;
      return spare;
    };
    TStreamRecorder& recorder = Recorder(limits);
    std::string token = *recorder.Grant();
    recorder.Apply(Op(TRecordOpKind::AddBuffer, token));
    // Ok until the disk stops it; its stream is gone after.
    bool stopped = false;
    for (const std::string& bytes : test.Appends) {
      TRecordReply reply = Append(recorder, token, bytes);
      if (stopped) {
        // Refused and not Stop: the stream was handed over when the disk stopped it, so a later
        // append finds no stream at all. This differs from a stream stopped by its byte bound,
        // which goes on answering Stop.
        EXPECT_EQ(reply, TRecordReply::Refused);
      } else if (reply == TRecordReply::Stop) {
        stopped = true;
      } else {
        EXPECT_EQ(reply, TRecordReply::Ok);
      }
    }
    // Recognises the first case by its spare value, so the two have to be changed together.
    const bool whole = test.Spare == 1 << 20;
    EXPECT_EQ(stopped, !whole);
    std::vector<TFinishedStream> ended = recorder.TakeEnded();
    if (whole) {
      EXPECT_TRUE(ended.empty());
      EXPECT_TRUE(FReports.empty());
      continue;
    }
    ASSERT_EQ(ended.size(), 1u) << "handed over when it stopped";
    EXPECT_EQ(ended[0].Cut, EKeptPart::UpToFullDisk);
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_NE(FReports[0].find("the disk is nearly full"), std::string::npos) << FReports[0];
    if (test.Kept.empty()) {
      // The stream is handed over even though nothing of it was kept; a buffer without a complete
      // append is left out of it.
      EXPECT_TRUE(ended[0].Buffers.empty());
    } else {
      ASSERT_EQ(ended[0].Buffers.size(), 1u);
      EXPECT_EQ(Contents(ended[0].Buffers[0].DataFile), test.Kept);
    }
    // The second append was measured against the answer given for the first, so its refusal did
    // not need another question.
    EXPECT_EQ(*asked, 1);
    // TakeEnded has already given the stream away, and leaving the page must not hand it over a
    // second time.
    EXPECT_TRUE(recorder.LeavePage().empty());
  }

  // Many appends, one question.
  auto asked = std::make_shared<int>(0);
  TRecordLimits limits;
  limits.SpareBytes = [asked]() -> std::optional<uint64_t> {
    ++*asked;
    return uint64_t(1) << 40;
  };
  TStreamRecorder& recorder = Recorder(limits);
  std::string token = *recorder.Grant();
  recorder.Apply(Op(TRecordOpKind::AddBuffer, token));
  // 100 appends of 65536 bytes make 6,553,600 bytes, and with 2^40 bytes spare a single answer
  // covers them.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Append(recorder, token, std::string(65536, 'x')), TRecordReply::Ok);
  EXPECT_EQ(*asked, 1);
}

TEST_F(StreamRecorderTest, AHostilePageNeverWritesPastTheBounds) {
  // The largest 64-bit value takes a bound out of play, so that each case below tests one limit by
  // itself.
  constexpr uint64_t Unbounded = std::numeric_limits<uint64_t>::max();
  auto limits = [](uint64_t stream, uint64_t page, uint64_t held, size_t streams = 32) {
    TRecordLimits limits;
    limits.StreamBytes = stream;
    limits.PageBytes = page;
    limits.HeldBytes = held;
    limits.StreamsPerPage = streams;
    return limits;
  };
  // The most the scratch folder held, an append still open included (one
  // that never ends is never taken back out).
  uint64_t mostHeld = 0;
  // Stream `stream` appends `size` bytes (announced as `announced`, when
  // given) and writes as long as it is let, then ends when asked to.
  auto append = [&](TStreamRecorder& recorder, const std::string& token, uint32_t stream, uint64_t size,
                    uint64_t announced = 0, bool end = false) {
    TRecordOp op = Op(TRecordOpKind::AddBuffer, token);
    op.Stream = stream;
    // For a stream that already has its buffer this is refused, and the reply is ignored: the
    // append below then goes to the existing buffer.
    recorder.Apply(op);
    op.Kind = TRecordOpKind::Append;
    op.Size = announced ? announced : size;
    TRecordReply reply;
    if (std::optional<uint64_t> id = recorder.BeginAppend(op, reply)) {
      const std::string chunk(std::min<uint64_t>(size, 65536), 'x');
      // Keeps writing until a write is refused or `size` bytes are sent, as a page would that
      // ignores what it announced. 4 << 20 bytes would take 64 chunks of 65536.
      for (uint64_t sent = 0; sent < size && recorder.Write(*id, chunk.data(), chunk.size());) sent += chunk.size();
      // Measured before the append ends, because ending one that is short takes its bytes out
      // again and would hide how far it got.
      mostHeld = std::max(mostHeld, ScratchBytes());
      recorder.EndAppend(*id);
    }
    if (end) {
      op.Kind = TRecordOpKind::End;
      recorder.Apply(op);
    }
  };
  // Added to the 600 bytes already there, this gives exactly 2^64, which wraps to 0 and would pass
  // a plain "sum within bound" check. The + 1 is there because 2^64 itself does not fit the type.
  const uint64_t wrap = Unbounded - 600 + 1;  // 2^64 less the 600 bytes recorded before
  struct TCase {
    const char* Name;
    TRecordLimits Limits;
    std::function<void(TStreamRecorder&)> Page;
    uint64_t Bound;
  } cases[] = {
      {"a size that wraps the stream's count", limits(1000, 1000, 1000),
       [&](TStreamRecorder& recorder) {
         std::string token = *recorder.Grant();
         append(recorder, token, 1, 600);
         // Same stream as before, so the stream's own count is the one that would wrap.
         append(recorder, token, 1, 4 << 20, wrap);
       },
       1000},
      {"a size that wraps the page's count", limits(Unbounded, 1000, Unbounded),
       [&](TStreamRecorder& recorder) {
         std::string token = *recorder.Grant();
         append(recorder, token, 1, 600);
         // A second stream, whose own count starts at 0: here it is the page's total that would
         // wrap.
         append(recorder, token, 2, 4 << 20, wrap);
       },
       1000},
      {"a size that wraps the count of what is held", limits(Unbounded, Unbounded, 1000),
       [&](TStreamRecorder& recorder) {
         append(recorder, *recorder.Grant(), 1, 600);
         recorder.LeavePage();  // handed over, not yet built: still held
         // A new page with a new token starts its own counts at 0, so the 600 bytes of the page
         // that was left are known to the held count alone.
         append(recorder, *recorder.Grant(), 1, 4 << 20, wrap);
       },
       1000},
      {"ended streams still count toward the page's bytes", limits(Unbounded, 1500, Unbounded),
       [&](TStreamRecorder& recorder) {
         std::string token = *recorder.Grant();
         // The first 900 bytes fit under 1500, and a second 900 would make 1800. If ending a
         // stream gave its bytes back to the page, the five would leave 4500.
         for (uint32_t stream = 1; stream <= 5; ++stream) append(recorder, token, stream, 900, 0, true);
       },
       1500},
      {"ended streams still count toward the page's streams", limits(Unbounded, Unbounded, Unbounded, 2),
       [&](TStreamRecorder& recorder) {
         std::string token = *recorder.Grant();
         // Two streams of 100 bytes are allowed, hence the bound of 200; the other three must not
         // get a file with bytes in it.
         for (uint32_t stream = 1; stream <= 5; ++stream) append(recorder, token, stream, 100, 0, true);
       },
       200},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TStreamRecorder& recorder = Recorder(test.Limits);
    mostHeld = 0;
    test.Page(recorder);
    // Takes the larger of the peak seen during appends and what is left at the end, so neither a
    // passing excess nor a lasting one is missed.
    EXPECT_LE(std::max(mostHeld, ScratchBytes()), test.Bound);
  }
}

TEST_F(StreamRecorderTest, EndedAndEncryptedStreams) {
  TRecordLimits limits;
  limits.TokensPerPage = 2;
  TStreamRecorder& recorder = Recorder(limits);
  std::string token = *recorder.Grant();
  recorder.Grant();
  EXPECT_FALSE(recorder.Grant()) << "a page has its share of tokens";

  recorder.Apply(Op(TRecordOpKind::AddBuffer, token));
  Append(recorder, token, "bytes");
  // Stop is the reply to a successful end as well: it tells the page to send no more for this
  // stream, not that something failed.
  EXPECT_EQ(recorder.Apply(Op(TRecordOpKind::End, token)), TRecordReply::Stop);
  std::vector<TFinishedStream> ended = recorder.TakeEnded();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(Contents(ended[0].Buffers[0].DataFile), "bytes");

  // A new stream number under the same token: ending stream 1 leaves the token usable.
  TRecordOp second = Op(TRecordOpKind::AddBuffer, token);
  second.Stream = 2;
  recorder.Apply(second);
  second.Kind = TRecordOpKind::Encrypted;
  EXPECT_EQ(recorder.Apply(second), TRecordReply::Stop);
  // An encrypted stream is dropped, not handed over, unlike one that ended or met a bound.
  EXPECT_TRUE(recorder.LeavePage().empty());
}

TEST_F(StreamRecorderTest, ResponsesThatWereAppendedAreKnownByTheirBytes) {
  auto digests = std::make_shared<TAppendDigests>();
  fs::create_directories(FFolder / "scratch");
  // Built by hand because the fixture's helper does not pass digests. The recorder and the test
  // share the object: appends fill it, and the test asks it about files.
  TStreamRecorder recorder(FFolder / "scratch", TRecordLimits(), [](const std::string&) {}, digests);
  std::string token = *recorder.Grant();
  recorder.Apply(Op(TRecordOpKind::AddBuffer, token));
  // The bytes arrive in two writes, yet the whole append has to be recognised, so the digest spans
  // the writes of one append.
  Append(recorder, token, "a segment of a stream");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // it is looked up.
  std::ofstream(FFolder / "same") << "a segment of a stream";
  // Same length with the last letter changed, so length alone cannot decide; the next file starts
  // with the same bytes but is one longer.
  std::ofstream(FFolder / "other") << "a segment of a strean";
  std::ofstream(FFolder / "longer") << "a segment of a stream!";
  EXPECT_TRUE(digests->HoldsFile(FFolder / "same"));
  EXPECT_FALSE(digests->HoldsFile(FFolder / "other"));
  EXPECT_FALSE(digests->HoldsFile(FFolder / "longer"));
  EXPECT_FALSE(digests->HoldsFile(FFolder / "missing"));
}

TEST(AppendDigestsTest, WhatTheyHoldStaysBoundedHoweverManyAppendsPass) {
  TAppendDigests digests;
  auto addDistinct = [&](uint64_t from) {
    for (uint64_t i = 0; i < TAppendDigests::kMaxRemembered; ++i) digests.Add(from + i, i);
  };
  addDistinct(0);
  // The heap in use once the memory is full is the baseline, taken after the first fill so that
  // its growth does not count.
  const size_t full = mallinfo2().uordblks;
  // Starting 2^32 further on gives values that were not added before, so the older entries have to
  // make room for them.
  addDistinct(uint64_t(1) << 32);
  addDistinct(uint64_t(2) << 32);
  // Allows 1 MiB for incidental allocations.
  EXPECT_LT(mallinfo2().uordblks, full + (1u << 20));
}

TEST(RecordRequestTest, AddressesAndTheOperationsTheyAskFor) {
  // The address is split into decoded fields first, and these are then turned into an operation.
  TRecordOp op = RecordOpOf(RecordUriFields(
      "tavikon-record://page/abc/add?s=2&b=1&n=188&to=-1.4&seq=1&type=video%2Fmp4%3B%20codecs%3D%22avc1%22"
      "&url=https%3A%2F%2Fother.example%2F&title=%E6%A0%87"));
  EXPECT_EQ(op.Kind, TRecordOpKind::AddBuffer);
  EXPECT_EQ(op.Token, "abc");
  EXPECT_EQ(op.Stream, 2u);
  EXPECT_EQ(op.Buffer, 1u);
  EXPECT_EQ(op.Size, 188u);
  // A negative offset is valid here, while a negative size or duration in the cases below is not.
  EXPECT_EQ(op.TimestampOffset, -1.4);
  EXPECT_TRUE(op.SequenceMode);
  EXPECT_EQ(op.MimeType, "video/mp4; codecs=\"avc1\"");
  // Where the stream is filed is not the page's to say.
  EXPECT_EQ(op.PageUrl, "");
  EXPECT_EQ(op.Title, "");

  struct Case {
    const char* Uri;
    TRecordOpKind Kind;
  };
  // A malformed number spoils the whole operation, which becomes Other, instead of being read as
  // 0. The same goes for an empty token, an address without an operation and another scheme.
  const Case cases[] = {
      {"tavikon-record://page/abc/detach?s=1", TRecordOpKind::End},
      // endOfStream ends no stream: a page may append again after it.
      {"tavikon-record://page/abc/end?s=1", TRecordOpKind::Other},
      {"tavikon-record://page/abc/encrypted?s=1", TRecordOpKind::Encrypted},
      {"tavikon-record://page/abc/overrun?s=1", TRecordOpKind::Overrun},
      {"tavikon-record://page/abc/add?s=1&b=1&type=video%2Fmp4", TRecordOpKind::AddBuffer},
      {"tavikon-record://page/abc/append?s=1&n=-5", TRecordOpKind::Other},
      {"tavikon-record://page/abc/append?s=1&n=99999999999999999999999", TRecordOpKind::Other},
      {"tavikon-record://page/abc/append?s=1&to=nan", TRecordOpKind::Other},
      {"tavikon-record://page/abc/note?s=1&d=12.5", TRecordOpKind::Note},
      {"tavikon-record://page/abc/note?s=1&d=inf", TRecordOpKind::Other},
      {"tavikon-record://page/abc/note?s=1&d=-1", TRecordOpKind::Other},
      {"tavikon-record://page/abc/append?s=x", TRecordOpKind::Other},
      {"tavikon-record://page//append?s=1", TRecordOpKind::Other},
      {"tavikon-record://page/abc", TRecordOpKind::Other},
      {"tavikon://page/abc/end?s=1", TRecordOpKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordOpOf(RecordUriFields(c.Uri)).Kind, c.Kind) << c.Uri;
}

TEST(RecordRequestTest, AStreamIsFiledUnderItsFramesOwnAddress) {
  const std::string page = "https://v.example.com/watch?v=1";
  struct Case {
    const char* FrameUrl;
    TRecordPlace Place;
  };
  const Case cases[] = {
      {"https://v.example.com/watch?v=1", {page, "Clip"}},
      // A frame of the page's own: the page it is part of, as the view has it.
      {"https://v.example.com/embed/player.htm", {page, "Clip"}},
      {"HTTPS://V.example.com/x", {page, "Clip"}},
      // Another origin's frame: its own address, no title of the page's.
      {"https://ads.example/frame.htm?for=v.example.com", {"https://ads.example/frame.htm?for=v.example.com", ""}},
      {"http://v.example.com/watch?v=1", {"http://v.example.com/watch?v=1", ""}},
      {"https://v.example.com:8443/watch?v=1", {"https://v.example.com:8443/watch?v=1", ""}},
      {"https://v.example.com.evil.example/", {"https://v.example.com.evil.example/", ""}},
      // No frame known (a token not given out): nothing the recorder takes.
      {"", {"", ""}},
  };
  for (const Case& c : cases) {
    // Scheme, host and port have to agree for a frame to count as the page's own, with case
    // ignored in the first two. The whole host is compared: one that merely begins with the page's
    // host, or names it in the query, is another origin.
    TRecordPlace place = RecordPlaceOf(c.FrameUrl, page, "Clip");
    EXPECT_EQ(place.PageUrl, c.Place.PageUrl) << c.FrameUrl;
    EXPECT_EQ(place.Title, c.Place.Title) << c.FrameUrl;
  }
}

TEST(RecordingEntryTest, TheEntryIsKeyedByThePageAndNamedAfterItsTitle) {
  // The page's own fragment gives way to the entry's. The slash in the title is escaped, so it
  // cannot split the name in two.
  EXPECT_EQ(RecordingEntryUrl("https://v.example.com/watch?v=1#t=5", "某 a/b.c", "mp4"),
            "https://v.example.com/watch?v=1#tavikon-recording/%E6%9F%90%20a%2Fb.c.mp4");
  // A title of nothing but blanks falls back to "video".
  EXPECT_EQ(RecordingEntryUrl("http://h/", "  ", "webm"), "http://h/#tavikon-recording/video.webm");
  // Cut as the library cuts names: at 96 bytes, never inside a character.
  std::string title;
  // The character takes 3 bytes in UTF-8, so 40 of them make 120 bytes; the limit of 96 leaves 32.
  // The limit applies before escaping, which makes each character 9 bytes long.
  for (int i = 0; i < 40; ++i) title += "视";
  std::string cut = RecordingEntryUrl("http://h/", title, "mkv");
  EXPECT_EQ(cut, "http://h/#tavikon-recording/" + [] {
    std::string escaped;
    for (int i = 0; i < 32; ++i) escaped += "%E8%A7%86";
    return escaped;
  }() + ".mkv");

  TBuiltStream stream{"/x/out.mp4", "mp4", "video/mp4", 20.02, {}};
  // The duration is written with three decimals, so 20.02 appears as 20.020; the readers below get
  // both recorded values back from this text.
  std::string header = RecordingHeaderText(stream, 1234, "manifest http://h/a.m3u8");
  EXPECT_EQ(header, "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1234\r\n"
                    "X-Recorded-Duration: 20.020\r\nX-Recorded-Video: manifest http://h/a.m3u8\r\n\r\n");
  EXPECT_EQ(RecordedVideoOf(header), "manifest http://h/a.m3u8");
  EXPECT_EQ(RecordedDuration(header), 20.02);
  EXPECT_EQ(RecordedDuration("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n\r\n"), std::nullopt);
  // A value that is out of range and has a stray letter after it counts as no duration, the same
  // as a missing header.
  EXPECT_EQ(RecordedDuration("HTTP/1.1 200 OK\r\nX-Recorded-Duration: 1e999x\r\n\r\n"), std::nullopt);
}

}  // namespace
}  // namespace tavikon
