#include "app/BlockSearch.h"
#include "app/Bzip10.h"

#include "platform/os/WinApi.h"
#include "platform/rtl/Format.h"
#include "system/xtSys30.h"
#include "tests/support/Bzip2Data.h"
#include "tests/support/ReadFault.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowFixture.h"

#include <sys/stat.h>

#include <QMetaObject>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The size pattern of the Begin search's box and label.
std::string Shown(std::int64_t position) {
  // The number is scaled in integers, so a large position stays exact. Unused digit places vanish
  // while the blanks between the groups stay: 63422931210 fills four of the five groups and comes
  // out with one leading blank.
  return FormatCurr("### ### ### ### ##0 ", Currency::FromScaled(position * Currency::Scale));
}

// A position as the status line shows it: grouped by threes, no blanks around; beyond the
// pattern's range, plain digits.
std::string Grouped(std::int64_t position) {
  std::string digits = std::to_string(position);
  if (position > 922337203685477) return digits;
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, " ");
  return digits;
}

// ---- FindBlockMagic -------------------------------------------------------------------------------

std::vector<std::uint8_t> Buffer(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(FindBlockMagic, TheSignatureIsTheBlockHeaderMagic) {
  EXPECT_EQ(std::vector<std::uint8_t>(BlockMagic, BlockMagic + 6),
            (std::vector<std::uint8_t>{0x31, 0x41, 0x59, 0x26, 0x53, 0x59}));
}

TEST(FindBlockMagic, ProbesOnlyThePositionsWhoseSixBytesLieUpToLast) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t start, last;
    std::uint8_t flags;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {"forward: the first from Start", "xx" + kSignature + "x" + kSignature, 0, 14, 0, 2},
      {"forward: from just after a hit", "xx" + kSignature + "x" + kSignature, 3, 14, 0, 9},
      {"forward: Start = Last - 5 probes that one position", "xxxx" + kSignature, 4, 9, 0, 4},
      {"forward: Start = Last - 5 sees nothing before it", "xxx" + kSignature + "x", 4, 9, 0, -1},
      {"forward: Start beyond Last - 5", "xxxx" + kSignature, 5, 9, 0, -1},
      {"forward: a signature that runs past Last", "xxxx" + kSignature, 0, 8, 0, -1},
      {"forward: fewer than six bytes", "1AY&S", 0, 4, 0, -1},
      {"forward: none", std::string(64, 'x'), 0, 63, 0, -1},
      {"backward: the nearest at or before Start", kSignature + "x" + kSignature + "xx", 8, 14, 1, 7},
      {"backward: Start one before a hit", kSignature + "x" + kSignature + "xx", 6, 14, 1, 0},
      {"backward: Start = 0 probes position 0", kSignature + "xxxx", 0, 9, 1, 0},
      {"backward: Start = 0 sees nothing after it", "x" + kSignature + "xxx", 0, 9, 1, -1},
      {"backward: none", std::string(64, 'x'), 58, 63, 1, -1},
      {"backward: first bytes that start no signature are passed", "x" + kSignature + "11AY&S1x1", 11, 16, 1, 1},
      {"backward: a signature ending at Start + 5", "111" + kSignature, 3, 8, 1, 3},
      {"backward: a signature after Start is not seen", kSignature + kSignature, 5, 11, 1, 0},
      {"backward: Start beyond Last - 5", "xxxx" + kSignature, 5, 9, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> buffer = Buffer(c.bytes);
    EXPECT_EQ(FindBlockMagic(c.start, buffer.data(), c.last, c.flags), c.expected);
  }
}

// ---- the Begin mode of the Decomp button ------------------------------------------------------------

class BeginSearchTest : public WindowFixture {
protected:
  BeginSearchTest() {
    std::filesystem::create_directory(outFolder);
    for (TEdit* field : {window->eEnd, window->eSiz}) field->SetText("");
  }
  ~BeginSearchTest() override { window->Free(); }

  // The Begin chunk: a two-hundredth of the free memory.
  void SetBeginChunk(std::uint64_t bytes) { machine.availablePhysicalMemory = 200 * bytes; }

  void RunBegin(const std::string& input, std::int64_t begin) {
    machine.boxes.clear();
    window->ciFil->SetText(input);
    window->coFil->SetText(outFolder + "/part.txt");
    window->eBeg->SetText(std::to_string(begin));
    window->ExecCmd(1);
    EXPECT_EQ(window->Caption(), "Pelmora - Idle");
    EXPECT_FALSE(window->bBusy);
    EXPECT_TRUE(std::filesystem::is_empty(outFolder)) << "the Begin mode writes no piece";
  }

  // Runs the Decomp button with Begin set; returns the position reported, if any, and checks what
  // every walk ends with: the answer box, or a status line that says there is none.
  std::optional<std::int64_t> FoundBefore(const std::string& input, std::int64_t begin) {
    RunBegin(input, begin);
    if (machine.boxes.empty()) {
      EXPECT_EQ(window->lInfo->Caption(), " Finished decompress, no block signature before position " + Grouped(begin));
      return std::nullopt;
    }
    EXPECT_EQ(window->lInfo->Caption(), " Finished decompress");
    EXPECT_EQ(machine.boxes.size(), 1u);
    EXPECT_EQ(machine.boxes[0].caption, "");
    EXPECT_EQ(machine.boxes[0].flags, unsigned{MB_OK | MB_TASKMODAL});
    const std::string prefix = "Found from position ";
    const std::string& text = machine.boxes[0].text;
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    std::string digits = text.substr(prefix.size());
    digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
    const std::int64_t position = std::stoll(digits);
    EXPECT_EQ(text, prefix + Shown(position));
    return position;
  }

  const std::string outFolder = dir.File("out");
  TBzip010* const window = NewForm<TBzip010>();
};

// With chunks of 100 bytes and Begin 600 the walk reads [500, 600), [405, 505), [310, 410), ...
TEST_F(BeginSearchTest, ReportsTheNearestSignatureBeforeBeginAndShowsThePositionReached) {
  struct Case {
    const char* what;
    std::size_t size;
    std::vector<std::size_t> signatures;
    std::int64_t begin;
    std::optional<std::int64_t> found;
    std::int64_t reached;  // lxShow3: the end of the chunk read last
  };
  std::vector<Case> cases = {
      {"last byte at Begin - 1", 1000, {200, 594}, 600, 594, 600},
      {"last byte at Begin", 1000, {200, 595}, 600, 200, 220},
      {"first byte at the first chunk's start", 1000, {200, 500}, 600, 500, 600},
      {"wholly in the second chunk", 1000, {200, 494}, 600, 494, 505},
      {"third chunk", 1000, {200, 404}, 600, 404, 410},
      {"Begin below the chunk: searched from the chunk's end", 1000, {10, 60}, 50, 60, 100},
      {"Begin below the chunk: the last whole one in it", 1000, {10, 94}, 50, 94, 100},
      {"Begin below the chunk: one reaching past it", 1000, {10, 95}, 50, 10, 100},
      {"Begin 1", 1000, {3}, 1, 3, 100},
      {"a file shorter than the chunk", 80, {20, 74}, 50, 74, 80},
      {"Begin beyond the end of the file", 1000, {990, 994}, 5000, 994, 1000},
      {"Begin beyond the largest offset a file can seek to", 1000, {990, 994}, 17592186049536, 994, 1000},
      {"Begin 10^18", 1000, {990, 994}, 1000000000000000000, 994, 1000},
      {"Begin beyond the end of a file without signatures", 1000, {}, 1000000000000000000, std::nullopt, 100},
      {"no signature at all", 1000, {}, 600, std::nullopt, 100},
      {"a signature after Begin only", 1000, {700}, 600, std::nullopt, 100},
  };
  // Every offset of the six bytes across the border at 500 between the first two chunks, and at 405
  // between the second and the third.
  for (std::size_t k = 1; k <= 5; ++k) {
    cases.push_back({"across the border at 500", 1000, {200, 500 - k}, 600, static_cast<std::int64_t>(500 - k), 505});
    cases.push_back({"across the border at 405", 1000, {200, 405 - k}, 600, static_cast<std::int64_t>(405 - k), 410});
  }
  SetBeginChunk(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", signatures at " << testing::PrintToString(c.signatures));
    window->lxShow3->SetCaption("");
    const std::string input = dir.Write("input.bz2", Planted(c.size, c.signatures));
    EXPECT_EQ(FoundBefore(input, c.begin), c.found);
    EXPECT_EQ(window->lxShow3->Caption(), Shown(c.reached));
  }
}

// The Begin of a first run, far beyond a small file: the walk starts at the file's end and answers
// at once. A walk that came back from Begin chunk by chunk is cancelled after 1000 message passes.
TEST_F(BeginSearchTest, ABeginFarBeyondTheFileAnswersAtOnce) {
  SetBeginChunk(100);
  const std::string input = dir.Write("input.bz2", Planted(32000, {4, 31000}));
  int passes = 0;
  std::function<void()> guard = [&] {
    if (!window->bBusy) return;
    if (++passes == 1000) {
      machine.answers = {IDYES};
      window->ExecCmd(1);
      return;
    }
    QMetaObject::invokeMethod(window, guard, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(window, guard, Qt::QueuedConnection);
  EXPECT_EQ(FoundBefore(input, 63422931202), 31000);
  EXPECT_LT(passes, 20);
}

TEST_F(BeginSearchTest, AReadErrorEndsTheWalkWithAnErrorAndNoAnswer) {
  const std::string input = dir.Write("input.bz2", Planted(1700000, {4, 1500000}));
  window->lxShow3->SetCaption("");
  {
    ReadFault fault(input, 1520000, 1530000);
    RunBegin(input, 1600000);
    EXPECT_EQ(fault.Failures(), 1);
  }
  // The walk reads [1 594 880, 1 600 000), then each chunk 5115 bytes further back: the 14th
  // starts at 1 528 385, inside the fault.
  EXPECT_EQ(window->lInfo->Caption(), "Error : Failed to read input file " + input + " at position 1528385");
  EXPECT_TRUE(machine.boxes.empty());
  EXPECT_EQ(window->lxShow3->Caption(), Shown(1528385 + 5115 + 5120)) << "the end of the 13th chunk";
}

// A Yes to the cancel question during the walk's first message pass ends the walk there.
TEST_F(BeginSearchTest, ACancelEndsTheWalkWithoutAnAnswer) {
  SetBeginChunk(100);
  const std::string input = dir.Write("input.bz2", Planted(100000, {10}));
  machine.answers = {IDYES};
  QMetaObject::invokeMethod(window, [this] { window->ExecCmd(1); }, Qt::QueuedConnection);
  RunBegin(input, 90000);
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "This Pelmora copy is reserved, wish to cancel ?");
  EXPECT_EQ(window->lInfo->Caption(), " Finished decompress");
  EXPECT_EQ(window->lxShow3->Caption(), Shown(90000));
}

// A chunk too small for a signature finds nothing, but the walk still comes back to the start.
TEST_F(BeginSearchTest, AChunkShorterThanTheSignatureWalksToTheStartWithoutABox) {
  // The usual overlap of five bytes equals this whole chunk: a next end of 295 + 5 would be 300
  // again, so the walk needs another way to get ahead. Expected at the end is the chunk [0, 5).
  SetBeginChunk(5);
  const std::string input = dir.Write("input.bz2", Planted(400, {100}));
  EXPECT_EQ(FoundBefore(input, 300), std::nullopt);
  EXPECT_EQ(window->lxShow3->Caption(), Shown(5));
}

// The nearest signature before Begin as a plain scan sees it: the last one whose six bytes end by
// Begin, or, for Begin below the chunk, by the chunk's end.
std::optional<std::int64_t> NearestBefore(const std::string& bytes, std::int64_t begin, std::int64_t chunk) {
  const std::int64_t end = std::min<std::int64_t>(std::max(begin, chunk), static_cast<std::int64_t>(bytes.size()));
  // Below six bytes no signature fits, and the subtraction below would go negative and turn into a
  // huge position. With an end of 600 the scan takes starts up to 594.
  if (end < 6) return std::nullopt;
  const std::size_t at = bytes.rfind(kSignature, static_cast<std::size_t>(end - 6));
  if (at == std::string::npos) return std::nullopt;
  return static_cast<std::int64_t>(at);
}

TEST_F(BeginSearchTest, OnConcatenatedStreamsEveryBeginFindsWhatAPlainScanFinds) {
  std::mt19937 random(7);
  std::string data;
  std::vector<std::int64_t> streamStarts;
  for (int i = 0; i < 12; ++i) {
    std::string text;
    while (text.size() < 3000 + random() % 5000) text += std::to_string(random()) + " ";
    streamStarts.push_back(static_cast<std::int64_t>(data.size()));
    data += Bzip2(text, 1);
  }
  const std::string input = dir.Write("input.bz2", data);
  for (const std::int64_t chunk : {100, 5120}) {
    SetBeginChunk(static_cast<std::uint64_t>(chunk));
    std::vector<std::int64_t> begins = {1, static_cast<std::int64_t>(data.size()), static_cast<std::int64_t>(data.size()) + 7000};
    // A stream opens with a four-byte header, so its first signature covers start + 4 to start +
    // 9. A Begin of start + 9 is one byte too early, start + 10 is the first that takes it in, and
    // start + 11 leaves one to spare.
    for (const std::int64_t start : streamStarts) begins.insert(begins.end(), {start + 9, start + 10, start + 11});
    // Begin starts at 1 because 0 runs the decompression instead of the search.
    for (int i = 0; i < 40; ++i) begins.push_back(1 + static_cast<std::int64_t>(random() % data.size()));
    for (const std::int64_t begin : begins) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", Begin " << begin);
      EXPECT_EQ(FoundBefore(input, begin), NearestBefore(data, begin, chunk));
    }
    for (const std::int64_t start : streamStarts) {
      if (start + 10 < chunk) continue;  // a Begin below the chunk searches from the chunk's end
      SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", stream at " << start);
      EXPECT_EQ(FoundBefore(input, start + 10), start + 4) << "each stream's first block";
    }
  }
}

// A position beyond 32 bits, in a sparse file: the box of the example.
TEST_F(BeginSearchTest, ASignatureAtSixtyThreeGigabytesIsReportedWithItsGroupedPosition) {
  const std::int64_t position = 63422931202;
  const std::string input = dir.File("large.bz2");
  { std::ofstream create(input, std::ios::binary); }
  // A small hole first: a folder without sparse files must not be made to write 63 GB.
  std::filesystem::resize_file(input, 64 << 20);
  struct stat st {};
  ASSERT_EQ(::stat(input.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes; a 64 MB hole that occupies more than 1 MB is being stored
  // as real zeros.
  if (st.st_blocks * 512 > (1 << 20)) GTEST_SKIP() << "the temporary folder has no sparse files";
  std::filesystem::resize_file(input, static_cast<std::uintmax_t>(position + 100));
  {
    // Opening for reading as well keeps the content; an output-only stream would truncate the file
    // to nothing.
    std::fstream file(input, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(position));
    file.write(kSignature.data(), static_cast<std::streamsize>(kSignature.size()));
  }
  window->ciFil->SetText(input);
  window->coFil->SetText(outFolder + "/part.txt");
  // Two bytes more than the signature's end. The first chunk ends at Begin, so the caption below
  // shows the position plus 8.
  window->eBeg->SetText(std::to_string(position + 8));
  window->ExecCmd(1);
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "Found from position  63 422 931 202 ");
  EXPECT_EQ(window->lxShow3->Caption(), " 63 422 931 210 ");
  EXPECT_EQ(window->lInfo->Caption(), " Finished decompress");
}

}  // namespace
