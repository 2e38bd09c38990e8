/*
 * Runs real copies in a temporary folder and checks three things: the events raised, the bytes on
 * disk, and whether the component accepts new names. A recorder hooks the component's events and
 * turns each into a line of text, so that a whole run can be compared with an expected list. The
 * tests set names and break point first, then act, then pump the main loop until the log shows
 * what they wait for. After each test the fixture checks that the pacing thread has gone.
 */
#include "copy/FileCopy.h"

#include "copy/CopyThread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/Error.h"
#include "platform/Gb18030.h"
#include "platform/MainLoopCall.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

using test::Exists;
using test::Pattern;
using test::ReadBytes;
using test::RunLoopFor;
using test::RunLoopUntil;
using test::TTempFolder;
using test::ThreadCount;
using test::WaitForNoThread;
using test::WriteBytes;
using TEvents = std::vector<std::string>;

// Records the events of one component as short lines, errors by the name of
// their code ("error EEXIST").
class TRecorder {
 public:
  // The handlers capture this recorder by address, so it must stay in place, and no event may
  // arrive once it is gone.
  explicit TRecorder(TWVFileCopy& copy) {
    copy.OnStart() = [this](TWVFileCopy&) { Add("start"); };
    copy.OnFinish() = [this](TWVFileCopy&) { Add("finish"); };
    copy.OnRestore() = [this](TWVFileCopy&) { Add("restore"); };
    copy.OnStop() = [this](TWVFileCopy&) { Add("stop"); };
    copy.OnCancel() = [this](TWVFileCopy&) { Add("cancel"); };
    // The total comes before the transferred count: "progress 1500 1024 68" means 1024 of 1500
    // bytes, 68 percent.
    copy.OnCopyProgress() = [this](TWVFileCopy&, uint32_t total, uint32_t transferred, uint8_t rate) {
      Add("progress " + std::to_string(total) + " " + std::to_string(transferred) + " " + std::to_string(rate));
    };
    copy.OnError() = [this](TWVFileCopy&, const std::string& msg, uint32_t code) {
      // strerrorname_np gives null for a code it does not know; the plain number is recorded then.
      const char* name = strerrorname_np(static_cast<int>(code));
      Add(std::string("error ") + (name ? name : std::to_string(code).c_str()));
      FMessages.push_back(msg);
      FCodes.push_back(code);
    };
  }

  const TEvents& Events() const { return FEvents; }
  // Matches the start of a line, so "progress" finds a progress event with any numbers.
  bool Has(const std::string& prefix) const {
    for (const auto& e : FEvents)
      if (e.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Every error came with the system's own text for its code.
  void ExpectSystemTexts() const {
    // The handler for errors pushes to both lists together, so one index fits both. The expected
    // message ends in a line break that strerror does not supply.
    for (size_t i = 0; i < FCodes.size(); ++i)
      EXPECT_EQ(FMessages[i], std::string(strerror(static_cast<int>(FCodes[i]))) + "\n");
  }
  // Runs the main loop until the copy finishes or fails.
  bool RunUntilEnded() {
    // Only an ending recorded after this call counts. That lets a test wait for a second run
    // although the log already holds an error, but a failure raised inside Start has come too
    // early to be seen here.
    size_t before = Endings();
    return RunLoopUntil([&] { return Endings() > before; });
  }

 private:
  void Add(const std::string& event) { FEvents.push_back(event); }
  size_t Endings() const {
    size_t count = 0;
    // "stop" and "cancel" are no endings here, so tests that end a copy by request wait for other
    // conditions.
    for (const auto& e : FEvents) count += e == "finish" || e.rfind("error", 0) == 0;
    return count;
  }
  TEvents FEvents;
  std::vector<std::string> FMessages;
  std::vector<uint32_t> FCodes;
};

// File contents compared without printing them.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  // The four-iterator form stops at the end of the shorter string. When 1024 bytes match the
  // beginning of an expected 5000, the reported difference is at 1024.
  size_t at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first - actual.begin();
  return testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                     << ", first difference at " << at;
}

// True when the component takes new names, so at least one file is closed.
bool TakesNewNames(TWVFileCopy& copy) {
  // The setter ignores a name while both files are open, so reading the name back shows the state.
  // The old name is put back, which leaves the component as it was found.
  std::string old = copy.NewFile();
  copy.SetNewFile(old + ".other");
  bool taken = copy.NewFile() != old;
  copy.SetNewFile(old);
  return taken;
}

enum class TAction { Start, Restore, Cancel };

void Act(TWVFileCopy& copy, TAction action) {
  switch (action) {
    case TAction::Start: return copy.Start();
    case TAction::Restore: return copy.Restore();
    case TAction::Cancel: return copy.Cancel();
  }
}

class FileCopyTest : public testing::Test {
 protected:
  static int PacingThreads() { return ThreadCount(TCopyThread::kThreadName); }
  // No pacing thread is left once a copy has ended.
  void TearDown() override { EXPECT_TRUE(WaitForNoThread(TCopyThread::kThreadName)); }

  void Prepare(TWVFileCopy& copy, const std::string& source, const std::string& target) {
    // The tests hold UTF-8 paths while the component takes and returns its names in GB18030.
    copy.SetExistingFile(Utf8ToGb18030(source));
    copy.SetNewFile(Utf8ToGb18030(target));
  }

  // Lays out the source and the target of one case; nullopt for no file.
  void LayOut(const std::optional<std::string>& source, const std::optional<std::string>& target) {
    // Both files go first, so nothing from the previous case survives and nullopt really means no
    // file.
    unlink(FSource.c_str());
    unlink(FTarget.c_str());
    if (source) WriteBytes(FSource, *source);
    if (target) WriteBytes(FTarget, *target);
  }

  TTempFolder FFolder;
  // Members are initialized in order of declaration, so FFolder has to stay above the two paths
  // built from it.
  std::string FSource = FFolder / "source.flv";
  std::string FTarget = FFolder / "target.flv";
};

// Chunks are 1024 bytes, so 1500 bytes go as 1024 and 476, and 1024 * 100 / 1500 = 68.27 is
// reported as 68. An empty source gives no progress event at all. A resumed copy counts from the
// start of the file: the single chunk after 1024 reports 1500 of 1500.
TEST_F(FileCopyTest, CopiesAndResumesInChunks) {
  struct Case {
    const char* name;
    size_t sourceSize;
    std::optional<std::string> targetBefore;
    TAction action;
    uint32_t breakPoint;
    TEvents events;
    std::string targetAfter;  // "@" stands for the source
  };
  const std::string source = Pattern(1500);
  // Made with another Pattern argument than the source, so the resume case can tell bytes kept in
  // the target from bytes copied again.
  const std::string earlier = Pattern(1024, 2);
  for (const Case& c : std::initializer_list<Case>{
           {"an empty source", 0, {}, TAction::Start, 0, {"start", "finish"}, ""},
           {"1500 bytes", 1500, {}, TAction::Start, 0,
            {"start", "progress 1500 1024 68", "progress 1500 1500 100", "finish"}, "@"},
           {"resume at 1024 of 1500", 1500, earlier, TAction::Restore, 1024,
            {"restore", "progress 1500 1500 100", "finish"}, earlier + source.substr(1024)},
           {"resume at the end", 1500, source, TAction::Restore, 1500, {"restore", "finish"}, "@"},
           {"resume beyond the end", 1500, "partial", TAction::Restore, 5000, {"restore", "finish"}, "partial"},
       }) {
    SCOPED_TRACE(c.name);
    std::string bytes = source.substr(0, c.sourceSize);
    LayOut(bytes, c.targetBefore);
    TWVFileCopy copy;
    TRecorder recorder(copy);
    Prepare(copy, FSource, FTarget);
    // Has to come before the action, because the break point cannot be changed while a copy runs.
    copy.SetBreakPoint(c.breakPoint);
    Act(copy, c.action);
    EXPECT_TRUE(recorder.RunUntilEnded());
    EXPECT_EQ(recorder.Events(), c.events);
    EXPECT_TRUE(SameBytes(ReadBytes(FTarget), c.targetAfter == "@" ? bytes : c.targetAfter));
    EXPECT_TRUE(SameBytes(ReadBytes(FSource), bytes));
    EXPECT_TRUE(TakesNewNames(copy));
  }
}

// The target is looked up by its UTF-8 path although the component was given GB18030, so the test
// passes only if the name is converted on its way to the system.
TEST_F(FileCopyTest, ChineseNamesReachTheDisk) {
  std::string source = FFolder / "缓存.flv", target = FFolder / "视频 副本.flv";
  WriteBytes(source, Pattern(3000));
  TWVFileCopy copy;
  TRecorder recorder(copy);
  Prepare(copy, source, target);
  copy.Start();
  EXPECT_TRUE(recorder.RunUntilEnded());
  EXPECT_TRUE(SameBytes(ReadBytes(target), Pattern(3000)));
}

// Each failure gives exactly one event, with no "start" or "restore" before it.
TEST_F(FileCopyTest, FailuresReportTheSystemsTextAndCode) {
  struct Case {
    const char* name;
    bool sourceExists;
    std::optional<std::string> targetBefore;
    TAction action;
    uint32_t breakPoint;
    TEvents events;
    // Set only for the break point of 2^31: that error comes when both files are already open, and
    // they stay open until Stop.
    bool bothFilesStayOpen;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"the target exists", true, "keep", TAction::Start, 0, {"error EEXIST"}, false},
           {"the source is missing", false, {}, TAction::Start, 0, {"error ENOENT"}, false},
           {"resume without a target", true, {}, TAction::Restore, 0, {"error ENOENT"}, false},
           {"resume at 2^31", true, "keep", TAction::Restore, 0x80000000u, {"error EINVAL"}, true},
           {"cancel without a target", true, {}, TAction::Cancel, 0, {"error ENOENT"}, false},
       }) {
    SCOPED_TRACE(c.name);
    LayOut(c.sourceExists ? std::optional(Pattern(1500)) : std::nullopt, c.targetBefore);
    TWVFileCopy copy;
    TRecorder recorder(copy);
    Prepare(copy, FSource, FTarget);
    copy.SetBreakPoint(c.breakPoint);
    Act(copy, c.action);
    // A fixed time instead of a condition, so that an unexpected event following the error would
    // still be recorded.
    RunLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(recorder.Events(), c.events);
    recorder.ExpectSystemTexts();
    // A failed action neither creates nor removes the target, so it exists afterwards just when it
    // did before.
    EXPECT_EQ(Exists(FTarget), c.targetBefore.has_value());
    if (c.targetBefore) {
      EXPECT_TRUE(SameBytes(ReadBytes(FTarget), *c.targetBefore));
    }
    EXPECT_EQ(TakesNewNames(copy), !c.bothFilesStayOpen);
    // Stop closes files that a failed action left open, even though no copy is running. In the
    // other cases the names were free already.
    copy.Stop();
    EXPECT_TRUE(TakesNewNames(copy));
  }
}

TEST_F(FileCopyTest, NamesAndBreakPointHoldWhileCopying) {
  WriteBytes(FSource, Pattern(1500));
  TWVFileCopy copy;
  TRecorder recorder(copy);
  Prepare(copy, FSource, FTarget);
  copy.Start();
  // The main loop has not run since Start, so these calls show that names and break point are held
  // from Start itself and not from the first chunk. The setters ignore the new values silently.
  copy.SetExistingFile("elsewhere");
  copy.SetNewFile("elsewhere");
  copy.SetBreakPoint(700);
  EXPECT_EQ(copy.ExistingFile(), Utf8ToGb18030(FSource));
  EXPECT_EQ(copy.NewFile(), Utf8ToGb18030(FTarget));
  EXPECT_EQ(copy.BreakPoint(), 0u);
  EXPECT_TRUE(recorder.RunUntilEnded());
  EXPECT_EQ(recorder.Events().back(), "finish");
  copy.SetNewFile("next");
  copy.SetBreakPoint(700);
  EXPECT_EQ(copy.NewFile(), "next");
  EXPECT_EQ(copy.BreakPoint(), 700u);
}

// Pairs both requests with the moments at which they can arrive. Stop leaves whatever was written,
// Cancel removes the target even after a finished copy, and each raises its own event.
TEST_F(FileCopyTest, StopKeepsAndCancelDeletesTheTarget) {
  enum class TWhen { Idle, AfterFirstChunk, InsideFirstChunk, AfterFinish };
  struct Case {
    const char* name;
    TWhen when;
    bool cancel;
    TEvents events;
    std::optional<std::string> targetAfter;
  };
  const std::string source = Pattern(5000);
  const std::string firstChunk = source.substr(0, 1024);
  // 5000 bytes make four chunks of 1024 and one of 904. Rates are cut, not rounded: 4096 of 5000
  // is 81.92 percent and shows as 81.
  const TEvents finished = {"start",
                            "progress 5000 1024 20",
                            "progress 5000 2048 40",
                            "progress 5000 3072 61",
                            "progress 5000 4096 81",
                            "progress 5000 5000 100",
                            "finish"};
  // Takes the list by value, so `finished` stays unchanged for the next case.
  auto with = [](TEvents events, const char* last) {
    events.push_back(last);
    return events;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"stop while idle", TWhen::Idle, false, {"stop"}, "earlier"},
           {"cancel while idle", TWhen::Idle, true, {"cancel"}, {}},
           {"stop while copying", TWhen::AfterFirstChunk, false, {"start", "progress 5000 1024 20", "stop"}, firstChunk},
           {"cancel while copying", TWhen::AfterFirstChunk, true, {"start", "progress 5000 1024 20", "cancel"}, {}},
           {"stop from a progress handler", TWhen::InsideFirstChunk, false,
            {"start", "progress 5000 1024 20", "stop"}, firstChunk},
           {"stop after the finish", TWhen::AfterFinish, false, with(finished, "stop"), source},
           {"cancel after the finish", TWhen::AfterFinish, true, with(finished, "cancel"), {}},
       }) {
    SCOPED_TRACE(c.name);
    // The idle cases need a target on disk, since Cancel fails with ENOENT without one. The others
    // must begin without it, since Start fails with EEXIST when it is there.
    LayOut(source, c.when == TWhen::Idle ? std::optional<std::string>("earlier") : std::nullopt);
    // Held by pointer so that the component can be destroyed before the log is checked, while the
    // recorder lives on.
    auto copy = std::make_unique<TWVFileCopy>();
    TRecorder recorder(*copy);
    Prepare(*copy, FSource, FTarget);
    auto end = [&] { c.cancel ? copy->Cancel() : copy->Stop(); };
    if (c.when == TWhen::InsideFirstChunk) {
      auto record = copy->OnCopyProgress();
      // Wraps the recorder's handler so that the progress line is logged before the stop it
      // triggers. `record` is captured by value because it ends with this block, long before the
      // handler is called.
      copy->OnCopyProgress() = [&, record](TWVFileCopy& sender, uint32_t total, uint32_t done, uint8_t rate) {
        record(sender, total, done, rate);
        end();
      };
    }
    if (c.when != TWhen::Idle) copy->Start();
    switch (c.when) {
      case TWhen::Idle: end(); break;
      case TWhen::AfterFirstChunk:
        EXPECT_TRUE(RunLoopUntil([&] { return recorder.Has("progress"); }));
        end();
        break;
      case TWhen::InsideFirstChunk: EXPECT_TRUE(RunLoopUntil([&] { return recorder.Has("stop"); })); break;
      case TWhen::AfterFinish:
        EXPECT_TRUE(recorder.RunUntilEnded());
        end();
        break;
    }
    // A request that was on its way when the copy ended does nothing, even
    // once the component is gone.
    copy.reset();
    RunLoopFor(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.Events(), c.events);
    EXPECT_EQ(Exists(FTarget), c.targetAfter.has_value());
    if (c.targetAfter) {
      EXPECT_TRUE(SameBytes(ReadBytes(FTarget), *c.targetAfter));
    }
  }
}

// 50000 bytes take 49 chunks, and the longest wait is for four events, so the component is
// destroyed well before it could finish. Destruction must raise neither "finish" nor "stop".
TEST_F(FileCopyTest, DestroyingTheComponentEndsItsCopy) {
  WriteBytes(FSource, Pattern(50000));
  for (int i = 0; i < 20; ++i) {
    // The previous round left a partial target, and Start would refuse to run over it.
    unlink(FTarget.c_str());
    auto copy = std::make_unique<TWVFileCopy>();
    TRecorder recorder(*copy);
    Prepare(*copy, FSource, FTarget);
    copy->Start();
    // Sometimes before the first request was served, sometimes in the middle.
    RunLoopUntil([&] { return recorder.Events().size() > static_cast<size_t>(i % 4); });
    copy.reset();
    // Gives a request still queued from the pacing thread time to arrive while the recorder can
    // log its effects.
    RunLoopFor(std::chrono::milliseconds(5));
    EXPECT_FALSE(recorder.Has("finish"));
    EXPECT_FALSE(recorder.Has("stop"));
  }
}

// A second Start and a Restore during a copy are ignored: one thread, one "start", no "restore",
// and the copy runs to its end undisturbed.
TEST_F(FileCopyTest, StartWhileCopyingStartsNoSecondThread) {
  WriteBytes(FSource, Pattern(1500));
  TWVFileCopy copy;
  TRecorder recorder(copy);
  Prepare(copy, FSource, FTarget);
  copy.Start();
  copy.Start();
  copy.Restore();
  EXPECT_EQ(PacingThreads(), 1);
  EXPECT_TRUE(recorder.RunUntilEnded());
  EXPECT_EQ(recorder.Events(), (TEvents{"start", "progress 1500 1024 68", "progress 1500 1500 100", "finish"}));
  EXPECT_TRUE(SameBytes(ReadBytes(FTarget), Pattern(1500)));
}

TEST_F(FileCopyTest, StartAfterAFailedSizeQueryUsesTheOpenFiles) {
  // A size whose low 32 bits read as the failure value.
  WriteBytes(FSource, "");
  // Extends the file without writing data, so where sparse files are supported the size of 4 GiB
  // less one byte costs hardly any disk space.
  ASSERT_EQ(truncate(FSource.c_str(), 0xFFFFFFFF), 0);
  TWVFileCopy copy;
  TRecorder recorder(copy);
  Prepare(copy, FSource, FTarget);
  copy.Start();
  // Checked without running the main loop: the error is raised inside Start, before any pacing
  // thread exists, and both files stay open.
  EXPECT_EQ(recorder.Events(), TEvents{"error EFBIG"});
  EXPECT_FALSE(TakesNewNames(copy));
  EXPECT_EQ(PacingThreads(), 0);
  // The source shrinks meanwhile; the target exists now, and creating it
  // again would fail.
  WriteBytes(FSource, Pattern(1500));
  copy.Start();
  EXPECT_TRUE(recorder.RunUntilEnded());
  EXPECT_EQ(recorder.Events(),
            (TEvents{"error EFBIG", "start", "progress 1500 1024 68", "progress 1500 1500 100", "finish"}));
  EXPECT_TRUE(SameBytes(ReadBytes(FTarget), Pattern(1500)));
}

// An exception from a progress handler goes to the main loop's error report and ends the copy with
// neither "error" nor "finish". The chunk written before it stays in the target.
TEST_F(FileCopyTest, AHandlerThatFailsEndsTheCopy) {
  std::vector<std::string> reported;
  SetMainLoopErrorReport([&](const std::string& text) { reported.push_back(text); });
  WriteBytes(FSource, Pattern(5000));
  TWVFileCopy copy;
  TRecorder recorder(copy);
  auto record = copy.OnCopyProgress();
  copy.OnCopyProgress() = [&, record](TWVFileCopy& sender, uint32_t total, uint32_t done, uint8_t rate) {
    record(sender, total, done, rate);
    throw TError("进度条不见了");
  };
  Prepare(copy, FSource, FTarget);
  copy.Start();
  EXPECT_TRUE(RunLoopUntil([&] { return !reported.empty(); }));
  // Leaves time for a second chunk or a second report, both of which the comparisons below would
  // catch.
  RunLoopFor(std::chrono::milliseconds(30));
  // The report function refers to the local `reported`, so it must be taken out before this test
  // returns.
  SetMainLoopErrorReport(nullptr);
  EXPECT_EQ(reported, std::vector<std::string>{"进度条不见了"});
  EXPECT_EQ(recorder.Events(), (TEvents{"start", "progress 5000 1024 20"}));
  EXPECT_TRUE(SameBytes(ReadBytes(FTarget), Pattern(5000).substr(0, 1024)));
  EXPECT_TRUE(TakesNewNames(copy));  // both files closed
  EXPECT_TRUE(WaitForNoThread(TCopyThread::kThreadName));
}

// Makes every write past `bytes` into a file fail with EFBIG, for as long as
// it lives.
class TFileSizeLimit {
 public:
  // The limit holds for the whole process, so an instance should live only around the writes that
  // are meant to fail.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    // Without this the system ends the process instead of failing the write.
    FOldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    // Only the soft limit is lowered; with the hard limit unchanged, an unprivileged process can
    // raise it again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    // The limit is lifted first, so SIGXFSZ stays ignored for as long as a write could still raise
    // it.
    setrlimit(RLIMIT_FSIZE, &FOld);
    signal(SIGXFSZ, FOldHandler);
  }

 private:
  rlimit FOld{};
  sighandler_t FOldHandler;
};

// Nine chunks make 9216 bytes. The tenth has room for only 784 more before the limit of 10000, so
// part of it reaches the disk without a progress event, and the rest fails with EFBIG.
TEST_F(FileCopyTest, AWriteThatFailsHalfwayIsReported) {
  const std::string source = Pattern(20000);
  WriteBytes(FSource, source);
  TWVFileCopy copy;
  TRecorder recorder(copy);
  Prepare(copy, FSource, FTarget);
  {
    TFileSizeLimit limit(10000);
    copy.Start();
    EXPECT_TRUE(recorder.RunUntilEnded());
  }
  const TEvents& events = recorder.Events();
  // ASSERT rather than EXPECT, because the index below needs the events to be there. Index 0 is
  // "start", so index 9 is the ninth chunk.
  ASSERT_EQ(events.size(), 11u);  // start, 9 full chunks, the error
  EXPECT_EQ(events[9], "progress 20000 9216 46");
  EXPECT_EQ(events.back(), "error EFBIG");
  recorder.ExpectSystemTexts();
  EXPECT_FALSE(recorder.Has("finish"));
  // What was written stays; the source is untouched.
  EXPECT_TRUE(SameBytes(ReadBytes(FTarget), source.substr(0, 10000)));
  EXPECT_TRUE(SameBytes(ReadBytes(FSource), source));
  EXPECT_TRUE(TakesNewNames(copy));
}

}  // namespace
}  // namespace tavikon
