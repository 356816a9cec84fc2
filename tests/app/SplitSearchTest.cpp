/*
 * Checks the split search of the main window end to end: a test writes a file with block
 * signatures at known offsets, starts the search as the Splits button would, and compares the log
 * window, the position label, the status line and the message boxes with what it expects. The
 * fixture sets the chunk size through a scripted machine and lets a test post an action that runs
 * while the search passes messages. That is how cancelling, closing the log window and shrinking
 * the file are brought about in mid-search. The forms live in the globals gBzip010 and gDbg011.
 */
#include "app/Bzip10.h"
#include "app/xgDbg11.h"

#include "platform/os/WinApi.h"
#include "platform/rtl/Format.h"
#include "system/xtSys30.h"
#include "tests/support/Bzip2Data.h"
#include "tests/support/LinesOf.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowFixture.h"

#include <unistd.h>

#include <QMetaObject>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/OrdinaryUser.h"
#include "tests/support/ReadFault.h"

namespace {

// Every position at which the signature begins, by a plain scan of the whole text.
std::vector<std::int64_t> PlainScan(const std::string& bytes) {
  std::vector<std::int64_t> found;
  // The scan resumes one byte after each hit rather than after the whole signature, so no start
  // can be skipped.
  for (std::size_t at = bytes.find(kSignature); at != std::string::npos; at = bytes.find(kSignature, at + 1))
    found.push_back(static_cast<std::int64_t>(at));
  return found;
}

// The log of a search: the name, then a blank and the position of each split point.
std::vector<std::string> Log(const std::string& name, const std::vector<std::int64_t>& positions) {
  std::vector<std::string> lines{name};
  for (const std::int64_t position : positions) lines.push_back(" " + std::to_string(position));
  return lines;
}

// Text that compresses to blocks of chance bytes: random words.
std::string RandomWords(std::mt19937& random, std::size_t size) {
  // The length is a minimum: whole words are added until it is reached, so the text may run a few
  // characters over.
  std::string text;
  while (text.size() < size) text += std::to_string(random() % 100000) + (random() % 9 ? " " : "\n");
  return text;
}

// The label after a hit: the position just after it.
std::string PositionAfter(std::int64_t hit) {
  // A hit is a zero-based offset, so a hit at 10 is shown as 11. Multiplying by the scale first
  // keeps the value an integer all the way into the Currency.
  return FormatCurr("### ### ### ##0", Currency::FromScaled((hit + 1) * Currency::Scale));
}

// The program's windows as a run has them: the main window is the application's main form, and the
// log window comes and goes in gDbg011.
class SplitSearchTest : public WindowFixture {
protected:
  // Each test starts with a fresh main form and, until a search creates it, no log window.
  SplitSearchTest() { Application.CreateForm(gBzip010); }
  ~SplitSearchTest() override { Application.DestroyForms(); }

  // The split search's chunk: a fifth of the free memory.
  void SetChunk(std::uint64_t bytes) { machine.availablePhysicalMemory = 5 * bytes; }

  // The Splits button on input; returns the log's lines.
  std::vector<std::string> Splits(const std::string& input) {
    // ExecCmd returns only when the search has ended, so the log can be read straight afterwards.
    // The text stays in the input field, and a later bare ExecCmd(2) searches the same file again.
    gBzip010->ciFil->SetText(input);
    gBzip010->ExecCmd(2);
    return LogLines();
  }

  static std::vector<std::string> LogLines() {
    // No window gives an empty list, which differs from the log of a search without hits: that one
    // still holds the file's name.
    if (!gDbg011) return {};
    return LinesOf(gDbg011->eLog->Lines());
  }

  // Runs action during the next message pass, as a click from the user would.
  static void DuringTheNextMessagePass(std::function<void()> action) {
    // The queued connection posts the action to the main form instead of calling it here, so it
    // waits until events are next handled. Actions that capture a test's locals by reference rely
    // on the search running before those locals go out of scope.
    QMetaObject::invokeMethod(gBzip010, std::move(action), Qt::QueuedConnection);
  }

  static void ExpectIdle() {
    // To be called after every way a search can end, since the caption and the busy flag must both
    // be back whether it finished, failed or was cancelled.
    EXPECT_EQ(gBzip010->Caption(), "Pelmora - Idle");
    EXPECT_FALSE(gBzip010->bBusy);
  }
};

// The expected list comes from scanning the same bytes in one piece, so the result must not depend
// on how the file is divided into chunks.
TEST_F(SplitSearchTest, ListsExactlyThePositionsOfAPlainScan) {
  std::mt19937 random(11);
  std::string streams;
  std::vector<std::int64_t> streamStarts;
  for (int i = 0; i < 40; ++i) {
    // The size before appending is the offset at which the next stream begins.
    streamStarts.push_back(static_cast<std::int64_t>(streams.size()));
    streams += Bzip2(RandomWords(random, 2000 + random() % 30000), 1);
  }
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // The noise is 300000 bytes long, so these two signatures start at 300000 and 300007, and the
  // second one ends with the file.
  noise += kSignature + "x" + kSignature;  // back to back at the very end

  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t chunk;  // 0: the machine's own memory, so 51200
  };
  // The planted offsets sit at chunk edges. With chunks of 64, the signature at 58 fills bytes 58
  // to 63 and just fits the first chunk. With chunks of 51200, the one at 51195 reaches one byte
  // past the first chunk, and 153594 is the last place where six bytes fit into 153600.
  const std::vector<Case> cases = {
      {"a single stream of several blocks", Bzip2(RandomWords(random, 400000), 1), 0},
      {"concatenated streams", streams, 0},
      {"concatenated streams, small chunks", streams, 1000},
      {"a file smaller than the chunk", Bzip2("one line\n"), 0},
      {"chance bytes, signatures in the last bytes", noise, 0},
      {"an exact multiple of the chunk", Planted(64 * 20, {0, 58, 64, 200, 64 * 20 - 6}), 64},
      {"an exact multiple of the default chunk", Planted(51200 * 3, {51195, 102392, 153594}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.chunk) SetChunk(c.chunk);
    else machine.availablePhysicalMemory.reset();
    const std::vector<std::int64_t> positions = PlainScan(c.bytes);
    // An empty list would make the comparison prove little, and back() below needs at least one
    // element.
    ASSERT_FALSE(positions.empty());
    const std::string input = dir.Write("input.bz2", c.bytes);

    EXPECT_EQ(Splits(input), Log(input, positions));

    EXPECT_EQ(gBzip010->lxShow3->Caption(), PositionAfter(positions.back()));
    EXPECT_TRUE(machine.boxes.empty());
    ExpectIdle();
  }
  // A bzip2 stream opens with a four-byte header, so its first block signature stands at the
  // stream's start plus 4. Later blocks may begin in the middle of a byte, and a search by bytes
  // does not see those.
  const std::vector<std::string> lines = Splits(dir.Write("input.bz2", streams));
  for (const std::int64_t start : streamStarts)
    EXPECT_NE(std::find(lines.begin(), lines.end(), " " + std::to_string(start + 4)), lines.end())
        << "the first block of the stream at " << start;
  EXPECT_EQ(lines.at(1), " 4");
}

// With chunks of 64 bytes the search looks at [0, 64), [59, 123), [118, 182), ...
TEST_F(SplitSearchTest, ASignatureAcrossAChunkBorderIsListedOnce) {
  // Neighbouring chunks share five bytes, one less than the signature's length. A signature cut by
  // a border is therefore whole in the next chunk, and none can fit into the shared part and be
  // listed twice.
  SetChunk(64);
  // 64 and 123 are the ends of the first and second chunk. Around 64 the loop runs from 56 to 66:
  // 56 to 58 end before the border, 59 to 63 straddle it, and 64 to 66 lie behind it.
  for (const std::size_t border : {64, 123}) {
    for (std::size_t at = border - 8; at <= border + 2; ++at) {
      SCOPED_TRACE(testing::Message() << "signature at " << at << ", border at " << border);
      const std::string input = dir.Write("input.bz2", Planted(300, {at}));
      EXPECT_EQ(Splits(input), Log(input, {static_cast<std::int64_t>(at)}));
    }
  }
  // The first three sizes leave a short last chunk: at 128 it starts at 118 and holds ten bytes.
  // At 300 the last chunk is [236, 300), full to the end of the file.
  for (const std::size_t size : {128, 129, 130, 300}) {
    SCOPED_TRACE(testing::Message() << "signature in the last bytes of " << size);
    const std::string input = dir.Write("input.bz2", Planted(size, {size - 6}));
    EXPECT_EQ(Splits(input), Log(input, {static_cast<std::int64_t>(size - 6)}));
  }
}

TEST_F(SplitSearchTest, AFileWithoutASignatureListsOnlyItsName) {
  std::mt19937 random(5);
  std::string bytes(200000, '\0');
  for (char& c : bytes) c = static_cast<char>(random() % 0x31);  // never the signature's first byte
  const std::string input = dir.Write("input.bz2", bytes);
  // The marker shows that the label is written only on a hit and is not cleared when a search
  // starts.
  gBzip010->lxShow3->SetCaption("before");

  EXPECT_EQ(Splits(input), std::vector<std::string>{input});

  EXPECT_EQ(gBzip010->lxShow3->Caption(), "before");
  EXPECT_TRUE(machine.boxes.empty());
  ExpectIdle();
}

TEST_F(SplitSearchTest, AMissingEmptyOrFolderInputShowsItsBoxAndLeavesEverythingAsItWas) {
  const std::string earlier = dir.Write("earlier.bz2", Bzip2("earlier\n"));
  // This search fills the log, so the cases below can show that a refused input neither clears it
  // nor replaces the window.
  Splits(earlier);
  TDbg011* const log = gDbg011;
  ASSERT_NE(log, nullptr);
  struct Case {
    const char* what;
    std::string name;
  };
  std::filesystem::create_directory(dir.File("folder"));
  const std::vector<Case> cases = {
      {"missing", dir.File("missing.bz2")},
      {"empty", dir.Write("empty.bz2", "")},
      {"a folder", dir.File("folder")},
      {"no name", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine.boxes.clear();

    EXPECT_EQ(Splits(c.name), Log(earlier, {4}));

    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_EQ(machine.boxes[0].text, "File " + c.name + " doesn't exist");
    EXPECT_EQ(machine.boxes[0].caption, "");
    // The low four bits of the flags hold the kind of buttons; an icon or other flags are left
    // open.
    EXPECT_EQ(machine.boxes[0].flags & 0xF, MB_OK);
    EXPECT_EQ(gDbg011, log);
    ExpectIdle();
  }
}

// The input is checked before the log window is made, so a refused first search leaves none
// behind.
TEST_F(SplitSearchTest, AMissingInputCreatesNoLogWindow) {
  Splits(dir.File("missing.bz2"));
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(gDbg011, nullptr);
}

TEST_F(SplitSearchTest, WhileAJobRunsTheSearchIsRefused) {
  const std::string input = dir.Write("input.bz2", Bzip2("text\n"));
  gBzip010->SetCaption("Pelmora - Decompressing");
  gBzip010->bBusy = true;

  // SearchSplits is called directly because ExecCmd(2) would ask the cancel question while the
  // busy flag is set.
  gBzip010->SearchSplits(input);

  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "This copy is reserved / running, cannot execute");
  EXPECT_EQ(gDbg011, nullptr);
  EXPECT_EQ(gBzip010->Caption(), "Pelmora - Decompressing");
  // The flag was set by hand, so no job is there to clear it.
  gBzip010->bBusy = false;
}

TEST_F(SplitSearchTest, TheCaptionAndTheLabelShowTheSearchWhileItRuns) {
  const std::string input = dir.Write("input.bz2", Planted(1000, {10, 500}));
  std::string caption, position;
  bool busy = false;
  // The first message pass comes after the hit at 10 and before the one at 500, so the action sees
  // the label at 11 with the search still under way.
  DuringTheNextMessagePass([&] {
    caption = gBzip010->Caption();
    position = gBzip010->lxShow3->Caption();
    busy = gBzip010->bBusy;
  });

  Splits(input);

  EXPECT_EQ(caption, "Pelmora - Search splits from BZ2 file");
  EXPECT_EQ(position, PositionAfter(10));
  EXPECT_TRUE(busy);
  ExpectIdle();
  EXPECT_EQ(gBzip010->lxShow3->Caption(), PositionAfter(500));
}

TEST_F(SplitSearchTest, TheListedSplitPointsCanBeSelectedAndCopiedFromTheLog) {
  const std::string input = dir.Write("input.bz2", Planted(1000, {10, 500}));
  ASSERT_EQ(Splits(input), Log(input, {10, 500}));
  TSynEdit* log = gDbg011->eLog;
  QClipboard* clipboard = QGuiApplication::clipboard();

  // Down moves to the start of the line with 10, and the two shifted keys extend the selection to
  // the end of the line with 500. The name in the first line stays out of it.
  QTest::keyClick(log, Qt::Key_Down);
  QTest::keyClick(log, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(log, Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(FromQt(clipboard->text()), " 10\n 500");

  QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(FromQt(clipboard->text()), input + "\n 10\n 500");
  EXPECT_EQ(LogLines(), Log(input, {10, 500}));
}

TEST_F(SplitSearchTest, TheLogWindowIsCreatedOnceClearedForTheNextSearchAndRecreatedAfterAClose) {
  const std::string first = dir.Write("first.bz2", Planted(1000, {10, 500}));
  const std::string second = dir.Write("second.bz2", Planted(1000, {20}));
  ASSERT_EQ(gDbg011, nullptr);

  EXPECT_EQ(Splits(first), Log(first, {10, 500}));
  // A QPointer turns null when its object is destroyed, so it can tell a deleted window from one
  // that is merely hidden.
  const QPointer<TDbg011> log = gDbg011;
  ASSERT_FALSE(log.isNull());
  EXPECT_TRUE(log->isVisible());
  EXPECT_TRUE(gBzip010->isVisible());

  EXPECT_EQ(Splits(second), Log(second, {20}));
  EXPECT_EQ(gDbg011, log.data());

  gDbg011->close();
  // Closing does not delete the window at once; it is gone after the pending events have been
  // handled.
  Application.ProcessMessages();
  ASSERT_TRUE(log.isNull());
  ASSERT_EQ(gDbg011, nullptr);

  EXPECT_EQ(Splits(first), Log(first, {10, 500}));
  ASSERT_NE(gDbg011, nullptr);
  EXPECT_TRUE(gDbg011->isVisible());
}

TEST_F(SplitSearchTest, ClosingTheLogWindowDuringTheSearchEndsIt) {
  std::vector<std::size_t> hits;
  for (std::size_t at = 10; at < 5000; at += 50) hits.push_back(at);
  const std::string input = dir.Write("input.bz2", Planted(5000, hits));
  // gDbg011 is read when the action runs, not when it is posted: at this point the window does not
  // exist yet.
  DuringTheNextMessagePass([] { gDbg011->close(); });

  gBzip010->ciFil->SetText(input);
  gBzip010->ExecCmd(2);

  EXPECT_EQ(gDbg011, nullptr);
  // The window goes once the pending events are handled: during that pass or the next.
  const std::string shown = gBzip010->lxShow3->Caption();
  EXPECT_TRUE(shown == PositionAfter(10) || shown == PositionAfter(60)) << shown;
  ExpectIdle();
  std::vector<std::int64_t> all(hits.begin(), hits.end());
  EXPECT_EQ(Splits(input), Log(input, all)) << "a new search in a new window";
}

TEST_F(SplitSearchTest, TheCancelQuestionDuringAMessagePassStopsTheSearchOnYes) {
  const std::string input = dir.Write("input.bz2", Planted(200000, {10, 60000, 120000, 199000}));
  struct Case {
    int answer;
    std::vector<std::int64_t> listed;
  };
  // The run answered with no follows the cancelled one and must list everything, so a cancel may
  // not carry over into the next search.
  for (const Case& c : {Case{IDYES, {10}}, Case{IDNO, {10, 60000, 120000, 199000}}}) {
    SCOPED_TRACE(c.answer == IDYES ? "yes" : "no");
    machine.boxes.clear();
    machine.answers = {c.answer};
    // The same command that starts a search when idle asks whether to cancel when one is running.
    DuringTheNextMessagePass([] { gBzip010->ExecCmd(2); });

    EXPECT_EQ(Splits(input), Log(input, c.listed));

    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_EQ(machine.boxes[0].text, "This Pelmora copy is reserved, wish to cancel ?");
    // The task-modal bit is masked out, so the box may be shown with or without it.
    EXPECT_EQ(machine.boxes[0].flags & ~static_cast<unsigned>(MB_TASKMODAL), static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    ExpectIdle();
  }
  EXPECT_EQ(Splits(input), Log(input, {10, 60000, 120000, 199000})) << "a new search starts at once";
}

// Linux has no mandatory share modes, so another program writing to the input cannot keep it
// closed; file modes do.
TEST_F(SplitSearchTest, AnInputThatCannotBeOpenedSaysSoInTheLogAndTheStatusLine) {
  const std::string input = dir.Write("input.bz2", Planted(1000, {10}));
  // A successful search first gives the log lines that the failure must replace.
  ASSERT_EQ(Splits(input), Log(input, {10}));
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);  // the name can be looked up, the file not read
  ASSERT_EQ(::chmod(input.c_str(), 0), 0);
  {
    OrdinaryUser user;
    // A process with root's rights can read the file whatever its mode, so the test has nothing to
    // show there.
    if (!user.Active()) GTEST_SKIP() << "file modes do not bind for this process";
    gBzip010->ExecCmd(2);
  }
  const std::string text = "Error : Failed to open input file " + input + ", nothing listed";
  // The error stands alone: the file's name, which otherwise opens the log, is not written when
  // the file cannot be opened.
  EXPECT_EQ(LogLines(), std::vector<std::string>{text});
  EXPECT_EQ(gBzip010->lInfo->Caption(), text);
  ASSERT_NE(gDbg011, nullptr);
  EXPECT_TRUE(gDbg011->isVisible());
  EXPECT_TRUE(machine.boxes.empty());
  ExpectIdle();
}

// A read error or a file that shrinks under the search ends the list with a line that says why
// and up to where it holds; the status line says the same, and the next complete search clears it.
TEST_F(SplitSearchTest, AListCutShortSaysSoAndWhereInItsLastLineAndTheStatusLine) {
  // 99990 ends before 100000, while 99997 covers bytes 99997 to 100002. A read error from 100000
  // on must therefore keep the first and drop the second, although both lie in the same chunk;
  // cutting the file at 120000 keeps both.
  const std::vector<std::size_t> planted = {10, 51190, 99990, 99997, 150000, 250000};
  struct Case {
    const char* what;
    std::int64_t faultFrom;    // -1: no read error
    std::int64_t shrinkTo;     // -1: the file keeps its size
    std::vector<std::int64_t> listed;
    std::string last;
  };
  const std::vector<Case> cases = {
      {"a read error inside the file", 100000, -1, {10, 51190, 99990},
       "Error : Failed to read input file (Input/output error), list cut short at position 100000"},
      {"a read error at the start", 0, -1, {},
       "Error : Failed to read input file (Input/output error), list cut short at position 0"},
      {"a read error at a chunk's start", 51200, -1, {10, 51190},
       "Error : Failed to read input file (Input/output error), list cut short at position 51200"},
      {"the file cut short during the search", -1, 120000, {10, 51190, 99990, 99997},
       "Error : Input file ends before its size of 300000 bytes, list cut short at position 120000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = dir.Write("input.bz2", Planted(300000, planted));
    std::unique_ptr<ReadFault> fault;
    if (c.faultFrom >= 0) fault = std::make_unique<ReadFault>(input, c.faultFrom);
    // The file shrinks in the pass after the first hit, when the search already knows the size of
    // 300000 bytes that its message names.
    if (c.shrinkTo >= 0) DuringTheNextMessagePass([&] { std::filesystem::resize_file(input, c.shrinkTo); });
    gBzip010->lxShow3->SetCaption("before");

    std::vector<std::string> expected = Log(input, c.listed);
    expected.push_back(c.last);
    EXPECT_EQ(Splits(input), expected);

    EXPECT_EQ(gBzip010->lInfo->Caption(), c.last);
    EXPECT_EQ(gBzip010->lxShow3->Caption(), c.listed.empty() ? "before" : PositionAfter(c.listed.back()));
    EXPECT_TRUE(machine.boxes.empty());
    ExpectIdle();
    // Without a failed read the case would not have tested the error path.
    if (fault) {
      EXPECT_GT(fault->Failures(), 0);
    }
    // The fault is lifted before the next search, which has to run to its end.
    fault.reset();

    const std::string whole = dir.Write("whole.bz2", Planted(1000, {20}));
    EXPECT_EQ(Splits(whole), Log(whole, {20}));
    EXPECT_EQ(gBzip010->lInfo->Caption(), "") << "a complete list leaves no error standing";
  }
}

// A file without signatures passes no hit, yet the window takes messages while it is searched:
// a cancel scheduled for the next message pass stops the search long before the one signature at
// the file's end. The file is sparse, so it is large without taking room on the disk.
TEST_F(SplitSearchTest, ALongStretchWithoutHitsStillPassesMessagesSoACancelStopsIt) {
  constexpr std::int64_t kSize = std::int64_t{1} << 30;
  const std::string input = dir.Write("sparse.bz2", "");
  // The file is extended to six bytes short of its full size, which leaves room for the signature.
  // Opening with app below matters, because a plain output stream would truncate the file to
  // nothing.
  std::filesystem::resize_file(input, kSize - 6);
  {
    std::ofstream tail(input, std::ios::binary | std::ios::app);
    tail << kSignature;
  }
  ASSERT_EQ(std::filesystem::file_size(input), static_cast<std::uintmax_t>(kSize));
  struct Case {
    int answer;
    std::vector<std::int64_t> listed;
  };
  // After a yes only the name is listed. After a no the search goes on to the signature at
  // 1073741818, the last six bytes of the 1073741824.
  for (const Case& c : {Case{IDYES, {}}, Case{IDNO, {kSize - 6}}}) {
    SCOPED_TRACE(c.answer == IDYES ? "yes" : "no");
    machine.boxes.clear();
    machine.answers = {c.answer};
    DuringTheNextMessagePass([] { gBzip010->ExecCmd(2); });

    EXPECT_EQ(Splits(input), Log(input, c.listed));

    ASSERT_EQ(machine.boxes.size(), 1u) << "the cancel question came up during the search";
    EXPECT_EQ(machine.boxes[0].text, "This Pelmora copy is reserved, wish to cancel ?");
    EXPECT_EQ(gBzip010->lInfo->Caption(), "") << "a cancel is no failure";
    ExpectIdle();
  }
}

}  // namespace
