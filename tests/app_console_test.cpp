#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/console_sink.h"
#include "common/log.h"
#include "common/progress_line.h"
#include "common/text.h"
#include "tests/test_support.h"

TEST(Log, FirstLineIsLoggedWithCrLfAndUnendedTextsRunOn) {
  ScratchFolder scratch;
  std::string console;
  {
    TextConsole shown(console);
    ConsoleSink sink(shown);
    Log log(sink);
    ASSERT_TRUE(sink.Open());
    log.Printf("Text file loaded.\n");
    log.Error("Couldn't open %s for writing.", "x.arc");
    log.Printf("two\nlines\n");
    log.Printf("\nblank first\n");
    sink.Close();
  }
  EXPECT_EQ(console, "Text file loaded.\nError: Couldn't open x.arc for writing.two\nlines\n\nblank first\n");
  EXPECT_EQ(ReadText("log.txt"), "Text file loaded.\r\nError: Couldn't open x.arc for writing.two\r\n\r\n");
}

// The command line's console and log.txt: which lines each gets, by their severity and kind,
// on a console that is quiet or not, and the stream each takes when standard output carries
// data.
TEST(ConsoleSink, QuietConsoleShowsWarningsErrorsAndResultsAndTheLogAllButConsoleOnlyLines) {
  class Streams : public ConsoleWriter {
   public:
    void Write(StandardStream stream, std::string_view text) override {
      (stream == StandardStream::Error ? error : output) += text;
    }
    bool IsTerminal() const override { return false; }
    void Flush() override {}
    std::string output, error;
  };
  using brindle::LineKind;
  using brindle::Severity;
  struct Case {
    Severity severity;
    LineKind kind;
    std::string text;
    bool shownWhenQuiet, logged;
  };
  const Case cases[] = {
      {Severity::Info, LineKind::Message, "Wrote a.tex\n", false, true},
      {Severity::Info, LineKind::ConsoleOnly, "Wrote a.txt\n", false, false},
      {Severity::Info, LineKind::Result, "Extracted 1 files.\n", true, true},
      {Severity::Warning, LineKind::Message, "Warning: a.tex is odd.\n", true, true},
      {Severity::Error, LineKind::Message, "Error: b.tex is bad.\n", true, true},
      {Severity::Error, LineKind::ConsoleOnly, "Error: shown alone.\n", true, false},
  };
  ScratchFolder scratch;
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet, data on standard output" : "not quiet");
    Streams streams;
    ConsoleSink sink(streams);
    ASSERT_TRUE(sink.Open());
    sink.SetQuietConsole(quiet);
    if (quiet) sink.SetMessageStream(StandardStream::Error);
    std::string shown, logged;
    for (const Case& c : cases) {
      sink.Report(c.severity, c.kind, c.text);
      if (!quiet || c.shownWhenQuiet) shown += c.text;
      if (c.logged) logged += c.text.substr(0, c.text.size() - 1) + "\r\n";
    }
    sink.WriteData("[]\n");
    sink.Close();
    EXPECT_EQ(quiet ? streams.error : streams.output, quiet ? shown : shown + "[]\n");
    EXPECT_EQ(quiet ? streams.output : streams.error, quiet ? "[]\n" : "");
    EXPECT_EQ(ReadText("log.txt"), logged);
  }
}

// The progress line is drawn at once, then at most every interval, over the last; a message
// clears it and has it drawn again below; finishing clears it. A log without status lines
// shows none of it.
TEST(ProgressLine, RedrawsInPlaceAtMostEveryIntervalAndMessagesClearIt) {
  std::string console;
  TextConsole shown(console);
  ConsoleSink sink(shown);
  sink.SetStatusLinesShown(true);
  sink.SetQuietConsole(true);
  Log log(sink, &sink);
  std::chrono::steady_clock::time_point now;
  auto at = [&](int milliseconds) {
    now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(milliseconds));
  };
  at(1000);
  ProgressLine progress(log, "testing", "a.arc", 2000, [&] { return now; });
  const std::string first = "\rtesting a.arc: 0 of 2,000 files, 0 %";
  EXPECT_EQ(console, first);
  struct Step {
    int milliseconds;   // when the file is done
    std::string drawn;  // what is drawn then
  };
  const std::vector<Step> steps = {
      {1050, ""},
      {1099, ""},
      {1100, "\rtesting a.arc: 3 of 2,000 files, 0 %"},
      {1150, ""},
      {1250, "\rtesting a.arc: 5 of 2,000 files, 0 %"},
  };
  std::string expected = first;
  for (const Step& step : steps) {
    at(step.milliseconds);
    progress.Advance();
    expected += step.drawn;
    EXPECT_EQ(console, expected) << step.milliseconds;
  }
  for (int i = 0; i < 1994; ++i) progress.Advance();
  at(5000);
  progress.Advance();
  // A longer text than the last: nothing of the old one is left to cover.
  expected += "\rtesting a.arc: 2,000 of 2,000 files, 100 %";
  EXPECT_EQ(console, expected);
  const std::string blanks = std::string("\r").append(42, ' ').append("\r");
  log.Warning("shown between\n");
  log.Printf("Hidden by the quiet console.\n");
  expected += blanks + "Warning: shown between\n\rtesting a.arc: 2,000 of 2,000 files, 100 %";
  EXPECT_EQ(console, expected);
  progress.Finish();
  log.ResultPrintf("Done.\n");
  expected += blanks + "Done.\n";
  EXPECT_EQ(console, expected);
  at(9000);
  progress.Advance();
  EXPECT_EQ(console, expected) << "nothing after finishing";

  // A long name keeps its end, cut at a character, so that the line fits 80 columns.
  console.clear();
  const std::string fileName = std::string("\xE6\x97\xA5").append(28, 'n').append(".arc");
  {
    ProgressLine named(log, "packing", std::string("\xE6\x97\xA5").append(30, 'd') + "\\" + fileName, 7,
                       [&] { return now; });
  }
  // "packing ", the name in 37 characters, ": 0 of 7 files, 0 %", then blanks over all of it.
  EXPECT_EQ(console, std::string("\rpacking ...\\")
                         .append(fileName)
                         .append(": 0 of 7 files, 0 %\r")
                         .append(8 + 37 + 19, ' ')
                         .append("\r"));

  // At its longest (the most entries an archive holds, all done) it still fits.
  console.clear();
  {
    ProgressLine longest(log, "extracting", std::string(100, 'n'), 50000, [&] { return now; });
    for (int i = 0; i < 50000; ++i) longest.Advance();
    at(99000);
    longest.Advance();
  }
  const std::size_t drawn = console.rfind("\rextracting ");
  ASSERT_NE(drawn, std::string::npos);
  const std::string last = console.substr(drawn + 1, console.find('\r', drawn + 1) - drawn - 1);
  EXPECT_TRUE(Contains(last, ": 50,001 of 50,000 files, 100 %")) << last;
  EXPECT_EQ(last.size(), 79u) << last;

  console.clear();
  ConsoleSink plainSink(shown);
  Log plain(plainSink, &plainSink);
  ProgressLine unseen(plain, "testing", "a.arc", 2, [&] { return now; });
  at(20000);
  unseen.Advance();
  unseen.Finish();
  EXPECT_EQ(console, "");
}

// Workers advance one line while the calling thread prints: every text reaches the console
// whole (run under ThreadSanitizer by scripts/tsan.sh).
TEST(ProgressLine, WorkersAdvanceItBesideMessages) {
  std::string console;
  TextConsole shown(console);
  ConsoleSink sink(shown);
  sink.SetStatusLinesShown(true);
  Log log(sink, &sink);
  std::atomic<int64_t> ticks{0};
  // Every reading of the clock is an interval later, so each advance may redraw.
  const ProgressLine::Clock clock = [&] {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(200 * ++ticks));
  };
  constexpr int kThreads = 4, kEach = 300, kMessages = 50;
  {
    ProgressLine progress(log, "testing", "t.arc", kThreads * kEach, clock);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) progress.Advance();
      });
    for (int i = 0; i < kMessages; ++i) log.Warning("message %i\n", i);
    for (std::thread& thread : threads) thread.join();
  }
  int messages = 0, drawings = 0;
  for (std::size_t start = 0; start < console.size();) {
    const std::size_t end = std::min(console.find('\r', start + 1), console.size());
    std::string piece = console.substr(start, end - start);
    if (piece[0] == '\r') piece.erase(0, 1);
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    if (piece.rfind("Warning: message ", 0) == 0) {
      EXPECT_EQ(piece, FormatText("Warning: message %i\n", messages)) << "in order, whole";
      ++messages;
    } else if (!piece.empty()) {
      EXPECT_EQ(piece.rfind("testing t.arc: ", 0), 0u) << piece;
      EXPECT_TRUE(Contains(piece, " of 1,200 files, ")) << piece;
      ++drawings;
    }
    start = end;
  }
  EXPECT_EQ(messages, kMessages);
  EXPECT_GT(drawings, 1);
  EXPECT_EQ(console.substr(console.size() - 1), "\r") << "cleared at the end";
}
