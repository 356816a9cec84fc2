#include "app/Bzip10.h"

#include "platform/os/WinApi.h"
#include "system/xtSys30.h"
#include "tests/support/Bzip2Data.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ReadFault.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowFixture.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMetaObject>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

int gDecoderStarts = 0;  // since the fault was armed
int gFailingStart = 0;   // the first start that fails; 0 while no fault is armed

void* NoMemory(void*, int, int) { return nullptr; }

}  // namespace

// Takes the place of the library's decoder start for the whole test program. An armed fault runs
// the library's own start with an allocator that has no memory left.
extern "C" int BZ2_bzDecompressInit(bz_stream* strm, int verbosity, int small) {
  using StartFn = int (*)(bz_stream*, int, int);
  static const auto start = reinterpret_cast<StartFn>(::dlsym(RTLD_NEXT, "BZ2_bzDecompressInit"));
  if (gFailingStart == 0 || ++gDecoderStarts < gFailingStart) return start(strm, verbosity, small);
  const auto alloc = strm->bzalloc;
  strm->bzalloc = NoMemory;
  const int rc = start(strm, verbosity, small);
  strm->bzalloc = alloc;
  return rc;
}

namespace {

// Makes the decoder's start fail from its failingStart-th call on, as on a heap exhausted by then.
class DecoderStartFault {
public:
  explicit DecoderStartFault(int failingStart) {
    gDecoderStarts = 0;
    gFailingStart = failingStart;
  }
  ~DecoderStartFault() { gFailingStart = 0; }
  DecoderStartFault(const DecoderStartFault&) = delete;
  DecoderStartFault& operator=(const DecoderStartFault&) = delete;
};

constexpr std::int64_t kMegabyte = 1024 * 1024;
// The decoder's output buffer at the largest input chunk: no output block is longer.
constexpr std::size_t kLargestOutputBlock = 19 * 5120;

// A run of x without any line feed.
std::string Xs(std::size_t length) { return std::string(length, 'x'); }

// The number in a piece's name: as many digits as 13 times the input size has.
std::string PieceNumber(std::size_t inputSize, std::size_t number) {
  // 71 bytes give 923, so three digits and "000"; a number with more digits than that is kept
  // whole.
  const std::size_t digits = std::to_string(13 * inputSize).size();
  const std::string text = std::to_string(number);
  return std::string(digits > text.size() ? digits - text.size() : 0, '0') + text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again. from must not be empty, or the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Equal bytes, or where they part: multi-megabyte texts are not printed.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  // Stops at the end of the shorter text, so when one is the beginning of the other the difference
  // is reported at the shorter size.
  const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                     << ", first difference at " << (parted.first - actual.begin());
}

// Lines of random length ending in LF or CR LF, now and then a long run without any line feed.
std::string RandomText(std::mt19937& random, std::size_t size) {
  std::string text;
  // 27 values: the one after z stands for a blank.
  std::uniform_int_distribution<int> letter('a', 'z' + 1), percent(0, 99);
  while (text.size() < size) {
    const int kind = percent(random);
    // Four in five lines are shorter than 120 bytes, 17 in 100 shorter than 3000, and 3 in 100
    // have 20000 to 199999. The last kind can be longer than a whole output block, which then may
    // hold no line feed.
    const std::size_t length = kind < 80 ? random() % 120 : kind < 97 ? random() % 3000 : 20000 + random() % 180000;
    for (std::size_t i = 0; i < length; ++i) {
      const int c = letter(random);
      text += c > 'z' ? ' ' : static_cast<char>(c);
    }
    text += percent(random) < 30 ? "\r\n" : "\n";
  }
  // Cuts the last line to size, so a text may end without a line feed or between CR and LF.
  text.resize(size);
  return text;
}

// The text in `count` concatenated streams, each cut at a random place and with a random block size.
std::string RandomStreams(std::mt19937& random, const std::string& text, int count) {
  std::vector<std::size_t> cuts{0, text.size()};
  // Two equal cuts, or one at either end, make an empty stream, which is valid input too.
  for (int i = 1; i < count; ++i) cuts.push_back(random() % (text.size() + 1));
  std::sort(cuts.begin(), cuts.end());
  std::string data;
  for (std::size_t i = 1; i < cuts.size(); ++i)
    data += Bzip2(text.substr(cuts[i - 1], cuts[i] - cuts[i - 1]), 1 + static_cast<int>(random() % 9));
  return data;
}

// Empty streams after data, so that a text of long runs is long enough to count as bzip2 input.
std::string Padded(std::string data) {
  while (data.size() < 71) data += Bzip2("");
  return data;
}

struct Streams {
  std::string text, data;
};

// Streams of exactly `size` bytes: one short text and then empty streams.
Streams StreamsOfSize(std::size_t size) {
  // Tries texts of growing length until the bytes still missing are a multiple of an empty
  // stream's 14. As 5120 is 365 times 14 plus 10, the first stream's size must leave the remainder
  // 10 there.
  const std::size_t empty = Bzip2("").size();
  const std::string letters = "the quick brown fox jumps over the lazy dog\nsphinx of black quartz, judge my vow\n";
  for (std::size_t length = 1; length <= letters.size(); ++length) {
    Streams streams{letters.substr(0, length), Bzip2(letters.substr(0, length))};
    if (streams.data.size() > size || (size - streams.data.size()) % empty != 0) continue;
    while (streams.data.size() < size) streams.data += Bzip2("");
    return streams;
  }
  // Thrown, since gtest's fatal assertions work only in functions that return void.
  throw std::runtime_error("no streams of that size");
}

// The first line feed that brings a piece starting at `start` to maxBytes: the one at
// start + maxBytes - 1 or later; npos when there is none.
std::size_t FirstDueLineFeed(const std::string& text, std::size_t start, std::int64_t maxBytes) {
  // A line feed at p brings the piece to p - start + 1 bytes, hence the 1 taken off: from 0 with
  // 1048576 bytes the search begins at 1048575. A maxBytes of 0 or less would begin before the
  // piece and is held at its start.
  const auto from = static_cast<std::int64_t>(start);
  return text.find('\n', static_cast<std::size_t>(std::max(from + maxBytes - 1, from)));
}

// What every complete decompression gives: pieces numbered 0, 1, 2 ... whose join is the text, and
// every cut where it was due. The output blocks cannot be seen from outside, but none is longer
// than kLargestOutputBlock, and a piece is cut at the last line feed of the first block with a
// line feed that brings it to maxBytes. So, for each piece:
//  - the block of its cut ran on to maxBytes, with no line feed after the cut;
//  - its first due line feed lies within one block before the cut, or it is the last piece and
//    has none.
void ExpectPiecesOf(const std::vector<Piece>& pieces, const std::string& text, std::size_t inputSize,
                    std::optional<std::int64_t> maxBytes) {
  ASSERT_FALSE(pieces.empty());
  for (std::size_t i = 0; i < pieces.size(); ++i)
    EXPECT_EQ(pieces[i].name, "part_" + PieceNumber(inputSize, i) + ".txt");
  ASSERT_TRUE(SameBytes(JoinPieces(pieces), text));
  if (!maxBytes) {
    EXPECT_EQ(pieces.size(), 1u);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "piece " << i << " of " << pieces.size() << " at " << start);
    // The line feed at the cut belongs to neither piece, so it sits right behind this one's bytes.
    const std::size_t cut = start + pieces[i].bytes.size();
    // The block of the cut has no line feed after the cut, so it ended at the next line feed or
    // earlier. If even that place is nearer than maxBytes, the cut came too early.
    const std::size_t blockEndAtLeast = std::min(text.find('\n', cut + 1), text.size());
    EXPECT_GE(static_cast<std::int64_t>(blockEndAtLeast - start), *maxBytes) << "cut at " << cut << " too early";
    // The due line feed can lie after the cut, when a block reached maxBytes beyond its own last
    // line feed; std::min then makes the distance 0 instead of letting the unsigned subtraction
    // wrap.
    const std::size_t due = FirstDueLineFeed(text, start, *maxBytes);
    EXPECT_LT(cut - std::min(due, cut), kLargestOutputBlock) << "the due line feed at " << due << " was passed";
    start = cut + 1;
  }
  EXPECT_EQ(FirstDueLineFeed(text, start, *maxBytes), std::string::npos) << "the last piece was due at " << start;
}

class DecompressJobTest : public WindowFixture {
 protected:
  DecompressJobTest() {
    std::filesystem::create_directory(outFolder);
    for (TEdit* field : {window->eBeg, window->eEnd, window->eSiz}) field->SetText("");
  }
  ~DecompressJobTest() override { window->Free(); }

  // Runs the job of the Decomp button; the pieces go to the output folder. Returns the status line.
  std::string Decompress(const std::string& input, const std::string& maxSize = "",
                         const std::string& outputName = "part.txt") {
    window->ciFil->SetText(input);
    window->coFil->SetText(outFolder + "/" + outputName);
    window->eSiz->SetText(maxSize);
    // The job is over when this call returns, so the caption read next is its final status.
    window->ExecCmd(1);
    return window->lInfo->Caption();
  }

  std::vector<Piece> Pieces() const { return ReadPieces(outFolder); }

  void EmptyOutputFolder() const {
    // Leftover pieces would be read as pieces of the next case.
    std::filesystem::remove_all(outFolder);
    std::filesystem::create_directory(outFolder);
  }

  void ExpectIdle() const {
    EXPECT_EQ(window->Caption(), "Pelmora - Idle");
    EXPECT_FALSE(window->bBusy);
  }

  // Three streams of exactly 71 bytes.
  static Streams Input71() {
    Streams streams{"x\ny\nz\n", Bzip2("x\ny\nz\n") + Bzip2("") + Bzip2("")};
    if (streams.data.size() != 71) throw std::runtime_error("the 71-byte input is not 71 bytes");
    return streams;
  }

  const std::string outFolder = dir.File("out");
  TBzip010* const window = NewForm<TBzip010>();
  std::mt19937 random{20240611};
};

TEST_F(DecompressJobTest, PiecesJoinedAreTheDecodedText) {
  struct Case {
    const char* what;
    std::string text, data;
    const char* maxSize;
  };
  const std::string text = RandomText(random, 400000);
  std::string parts[9];
  // Eight parts of 40000 bytes; the ninth takes the remaining 80000.
  for (std::size_t i = 0; i < 9; ++i) parts[i] = text.substr(i * 40000, i == 8 ? std::string::npos : 40000);
  std::string byBlockSize;
  for (int i = 0; i < 9; ++i) byBlockSize += Bzip2(parts[i], i + 1);
  const std::string tail = Bzip2("tail\n");
  const std::string lastInLastChunk = Bzip2(text.substr(0, 30000)) + tail;
  const Streams chunkOfStreams = StreamsOfSize(5120);

  const Case cases[] = {
      {"one stream, never cut", text, Bzip2(text), ""},
      {"one stream, cut at every block", text, Bzip2(text, 3), "0"},
      {"nine streams of block sizes 1 to 9", text, byBlockSize, "0"},
      {"the last stream starts inside the last chunk", text.substr(0, 30000) + "tail\n", lastInLastChunk, "0"},
      {"streams that end where the first chunk ends", chunkOfStreams.text + text, chunkOfStreams.data + Bzip2(text),
       "0"},
  };
  // The division rounds down to the start of the last 5120-byte chunk. The first stream must end
  // beyond it, or the case would not show what it is named for.
  ASSERT_GT(lastInLastChunk.size() - tail.size(), lastInLastChunk.size() / 5120 * 5120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyOutputFolder();
    EXPECT_EQ(Decompress(dir.Write("input.bz2", c.data), c.maxSize), " Finished decompress");
    ExpectIdle();
    const std::vector<Piece> pieces = Pieces();
    // An empty Max size means no cutting at all, while "0" makes each block with a line feed end a
    // piece.
    ExpectPiecesOf(pieces, c.text, c.data.size(), *c.maxSize ? std::optional<std::int64_t>(0) : std::nullopt);
    EXPECT_EQ(window->loFil->Caption(), outFolder + "/" + pieces.back().name);
  }
}

TEST_F(DecompressJobTest, CrLfPiecesEndWithTheirCarriageReturn) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += std::string(i % 97, 'a' + i % 26) + "\r\n";
  const std::string data = Bzip2(text, 1);
  ASSERT_EQ(Decompress(dir.Write("input.bz2", data), "0"), " Finished decompress");
  const std::vector<Piece> pieces = Pieces();
  ExpectPiecesOf(pieces, text, data.size(), 0);
  // Guards the loop below, which passes without a check when there is just one piece.
  ASSERT_GT(pieces.size(), 2u);
  // The cut takes away the line feed alone, so the carriage return before it stays. The last piece
  // is left out because no cut ends it.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].bytes.back(), '\r') << "piece " << i;
}

TEST_F(DecompressJobTest, TheSamplesOfTheBzip2ToolDecodeToTheirReferences) {
  std::string all, allReferences;
  for (const char* sample : {"sample1", "sample2", "sample3"}) {
    const std::string data = FileBytes(std::string(PELMORA_TESTDATA) + "/" + sample + ".bz2");
    const std::string reference = FileBytes(std::string(PELMORA_TESTDATA) + "/" + sample + ".ref");
    ASSERT_FALSE(data.empty() || reference.empty()) << sample;
    all += data;
    allReferences += reference;
    for (const char* maxSize : {"", "0"}) {
      SCOPED_TRACE(testing::Message() << sample << ", Max size '" << maxSize << "'");
      EmptyOutputFolder();
      EXPECT_EQ(Decompress(dir.Write(std::string(sample) + ".bz2", data), maxSize), " Finished decompress");
      ExpectPiecesOf(Pieces(), reference, data.size(), *maxSize ? std::optional<std::int64_t>(0) : std::nullopt);
    }
  }
  EmptyOutputFolder();
  // Three streams in one input must decode to the three references in the same order.
  EXPECT_EQ(Decompress(dir.Write("all.bz2", all), "0"), " Finished decompress");
  ExpectPiecesOf(Pieces(), allReferences, all.size(), 0);
}

// A text of long runs fits one bzip2 block, so the decoder hands it out in full output buffers of
// 19 × 5120 bytes: block k covers the bytes from k × 97280 on.
TEST_F(DecompressJobTest, ACutFallsAtTheLastLineFeedOfTheBlockThatReachesMaxSize) {
  struct Case {
    const char* what;
    std::string text;
    const char* maxSize;
    std::vector<std::string> pieces;
    std::size_t secondStream = 0;  // where a second stream begins in the text; 0 for one stream
  };
  const std::size_t block = kLargestOutputBlock;
  std::string lines;
  while (lines.size() < 1500000) lines += Xs(999) + "\n";
  // Block 10 covers 972800 to 1070079, and 1069999 is the last index in it that ends a line of
  // 1000. The 430000 bytes that follow stay under 1 MB, so there is no second cut.
  const std::size_t dueAt = 1069999;  // the last line feed of the block holding byte 1 048 576

  // Worked with blocks of 97280 bytes. First case: the line feeds stand at 100 and 97280, so the
  // second opens block 1 and both blocks make a cut. Third case: block 1 has no line feed, so the
  // piece goes on to the one at 194660 in block 2. Two streams: the last block of the first runs
  // from 972800 to 1048575; the piece reaches 1 MB there and is cut back at 1047999. Max size 2
  // asks for 2097152 bytes, more than the text has.
  const Case cases[] = {
      {"a line feed at the first byte of a block",
       Xs(100) + "\n" + Xs(block - 101) + "\n" + Xs(50000),
       "0",
       {Xs(100), Xs(block - 101), Xs(50000)}},
      {"a line feed at the last byte of a block", Xs(block - 1) + "\n", "0", {Xs(block - 1), ""}},
      {"a block without a line feed when the piece is due",
       Xs(50) + "\n" + Xs(block - 51) + Xs(block) + Xs(100) + "\n" + Xs(200),
       "0",
       {Xs(50), Xs(block - 51) + Xs(block) + Xs(100), Xs(200)}},
      {"Max size 1", lines, "1", {lines.substr(0, dueAt), lines.substr(dueAt + 1)}},
      // The first stream's last block ends at byte 1 048 576.
      {"Max size reached at the last byte of a block",
       lines,
       "1",
       {lines.substr(0, 1047999), lines.substr(1048000)},
       1048576},
      {"Max size empty", lines, "", {lines}},
      {"Max size 2", lines, "2", {lines}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyOutputFolder();
    const std::string data = c.secondStream
                                 ? Bzip2(c.text.substr(0, c.secondStream)) + Bzip2(c.text.substr(c.secondStream))
                                 : Padded(Bzip2(c.text));
    ASSERT_EQ(Decompress(dir.Write("input.bz2", data), c.maxSize), " Finished decompress");
    const std::vector<Piece> pieces = Pieces();
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
      EXPECT_TRUE(SameBytes(pieces[i].bytes, c.pieces[i])) << "piece " << i;
  }
}

TEST_F(DecompressJobTest, RandomTextsComeBackWholeWithEveryCutWhereItIsDue) {
  struct Round {
    std::size_t size;
    int maxMegabytes;
  };
  std::vector<Round> rounds;
  // Every third round uses -1, which must cut like 0. The two large rounds below exceed 1048576
  // and 2097152 bytes, so a cut can come due there.
  for (int i = 0; i < 12; ++i) rounds.push_back({1000 + random() % 250000, i % 3 == 0 ? -1 : 0});
  rounds.push_back({1200000 + random() % 1500000, 1});
  rounds.push_back({2100000 + random() % 500000, 2});
  for (std::size_t round = 0; round < rounds.size(); ++round) {
    const Round& r = rounds[round];
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << r.size << " bytes, Max size " << r.maxMegabytes);
    const std::string text = RandomText(random, r.size);
    const std::string data = RandomStreams(random, text, 1 + static_cast<int>(random() % 4));
    // Smaller chunks as on a machine short of memory: other block edges.
    if (r.size < 100000)
      machine.availablePhysicalMemory = 200 * (200 + random() % 5000);
    else
      machine.availablePhysicalMemory.reset();
    EmptyOutputFolder();
    EXPECT_EQ(Decompress(dir.Write("input.bz2", data), std::to_string(r.maxMegabytes)), " Finished decompress");
    ExpectPiecesOf(Pieces(), text, data.size(), r.maxMegabytes * kMegabyte);
  }
}

TEST_F(DecompressJobTest, AnInputOf71BytesIsDecodedIntoPiecesNamedWithThreeDigits) {
  const Streams input = Input71();
  const std::string path = dir.Write("input.bz2", input.data);
  struct Case {
    const char* outputName;
    const char* firstPiece;
  };
  // The number goes before the last dot, which stays even with nothing after it; with nothing
  // before it the name begins at the underscore.
  for (const Case c : {Case{"part.txt", "part_000.txt"}, Case{"part.", "part_000."}, Case{".txt", "_000.txt"},
                       Case{"a.b.c", "a.b_000.c"}}) {
    SCOPED_TRACE(c.outputName);
    EmptyOutputFolder();
    EXPECT_EQ(Decompress(path, "", c.outputName), " Finished decompress");
    const std::vector<Piece> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].name, c.firstPiece);
    EXPECT_EQ(pieces[0].bytes, input.text);
  }
}

// Piece numbers have as many digits as 13 times the input size: 182, 923, 988, 1001.
TEST_F(DecompressJobTest, PieceNumbersHaveTheDigitsOfThirteenTimesTheInputSize) {
  struct Case {
    const char* text;  // in one stream, then empty streams up to size
    std::size_t size, digits;
  };
  const Case cases[] = {{"", 14, 3}, {"x\ny\nz\n", 71, 3}, {"one\ntwo\nred\n", 76, 3}, {"one\ntwo\nten\nox\n", 77, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes");
    std::string data = Bzip2(c.text);
    while (data.size() < c.size) data += Bzip2("");
    ASSERT_EQ(data.size(), c.size);
    EmptyOutputFolder();
    EXPECT_EQ(Decompress(dir.Write("input.bz2", data), "0"), " Finished decompress");
    const std::vector<Piece> pieces = Pieces();
    // A text is cut at its last line feed; the piece after it stays empty.
    ASSERT_EQ(pieces.size(), *c.text ? 2u : 1u);
    for (std::size_t i = 0; i < pieces.size(); ++i)
      EXPECT_EQ(pieces[i].name, "part_" + std::string(c.digits - 1, '0') + std::to_string(i) + ".txt");
    EXPECT_EQ(JoinPieces(pieces), c.text);
  }
}

// A Linux name may begin or end with a blank: the name checked is the name opened.
TEST_F(DecompressJobTest, TheInputIsCheckedAndOpenedByTheSameName) {
  const Streams input = Input71();
  struct Case {
    const char* what;
    std::string onDisk, typed, status;
  };
  const Case cases[] = {
      {"a name ending in a blank", "input.bz2 ", "input.bz2 ", " Finished decompress"},
      {"a name beginning with a blank", " input.bz2", " input.bz2", " Finished decompress"},
      {"a blank typed after an existing name", "input.bz2", "input.bz2 ", "Error : File {in} does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir inputs;
    inputs.Write(c.onDisk, input.data);
    EmptyOutputFolder();
    const std::string typed = inputs.File(c.typed);
    EXPECT_EQ(Decompress(typed), ReplaceAll(c.status, "{in}", typed));
    EXPECT_EQ(JoinPieces(Pieces()), c.status[0] == ' ' ? input.text : "");
  }
}

TEST_F(DecompressJobTest, AnInputThatCannotBeReadIsNotOpened) {
  const std::string input = dir.Write("input.bz2", Input71().data);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);  // the name can be looked up, the file not read
  ASSERT_EQ(::chmod(input.c_str(), 0), 0);
  std::string status;
  {
    OrdinaryUser user;
    if (!user.Active()) GTEST_SKIP() << "file modes do not bind for this process";
    status = Decompress(input);
  }
  EXPECT_EQ(status, "Error : Failed to open input file");
  ExpectIdle();
  EXPECT_TRUE(Pieces().empty());
  EXPECT_TRUE(machine.boxes.empty());
}

// The decoder checks a block only after it has emitted all of it: what it emitted of a block that
// fails its check is taken off the pieces again, and pieces begun after the last checked block are
// removed.
TEST_F(DecompressJobTest, NoByteOfABlockThatFailsItsCheckStaysInThePieces) {
  struct Case {
    const char* what;
    std::string text, data;
    std::size_t flipAt;
    const char* maxSize;
    std::size_t kept;  // the checked bytes of the text before the failed block
  };
  const std::string large = RandomText(random, 900000);
  std::string streams, streamText;
  std::size_t beforeThird = 0, thirdStart = 0, thirdSize = 0;
  for (int i = 0; i < 5; ++i) {
    const std::string part = RandomText(random, 150000);
    const std::string packed = Bzip2(part);
    if (i == 2) {
      beforeThird = streamText.size();
      thirdStart = streams.size();
      thirdSize = packed.size();
    }
    streamText += part;
    streams += packed;
  }
  // Random letters and blanks without runs of four, so each block of 100 000 bytes holds 99 981.
  std::string letters;
  for (std::size_t i = 0; letters.size() < 450000; ++i) {
    const char c = static_cast<char>('a' + random() % 26);
    const std::size_t n = letters.size();
    letters += n >= 3 && letters[n - 1] == c && letters[n - 2] == c && letters[n - 3] == c ? '\n' : c;
    if (i % 70 == 69) letters += '\n';
  }
  const std::string blocks = Bzip2(letters, 1);
  // A last block of a few hundred bytes fails in the decoder call that emitted the end of the block
  // before: that end is still in the output buffer.
  const std::string shortLast = letters.substr(0, 2 * 99981 + 300);
  const std::string shortLastBlocks = Bzip2(shortLast, 1);
  const Case cases[] = {
      {"bit flip at byte 16 of one block", large, Bzip2(large), 16, "", 0},
      {"the third of five streams, cut at every block", streamText, streams, thirdStart + thirdSize / 2, "0",
       beforeThird},
      {"the third stream, one piece", streamText, streams, thirdStart + thirdSize / 2, "", beforeThird},
      {"the third of five blocks, cut at every block", letters, blocks, blocks.size() / 2, "0", 2 * 99981},
      {"a short last block, cut at every block", shortLast, shortLastBlocks, shortLastBlocks.size() - 100, "0",
       2 * 99981},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data = c.data;
    data[c.flipAt] = static_cast<char>(data[c.flipAt] ^ 0x01);
    EmptyOutputFolder();
    EXPECT_EQ(Decompress(dir.Write("input.bz2", data), c.maxSize), "Error : Corrupted file or incorrect file format.");
    const std::vector<Piece> pieces = Pieces();
    ASSERT_FALSE(pieces.empty());
    for (std::size_t i = 0; i < pieces.size(); ++i)
      EXPECT_EQ(pieces[i].name, "part_" + PieceNumber(data.size(), i) + ".txt");
    EXPECT_TRUE(SameBytes(JoinPieces(pieces), c.text.substr(0, c.kept)));
    EXPECT_EQ(window->loFil->Caption(), outFolder + "/" + pieces.back().name);
  }
}

// One byte over and over packs into blocks of a few dozen bytes, so a read of the input spans
// several blocks, and each block fills the output buffer many times: still every block that passed
// its check before the damaged one stays in the pieces.
TEST_F(DecompressJobTest, AfterADataErrorThePiecesKeepEveryBlockBeforeTheDamagedOne) {
  // A block of 100 000 bytes takes 19 997 runs of 255 equal bytes, each stored as four bytes and a
  // count.
  constexpr std::size_t kBlock = 19997 * 255;
  const std::string text(20 * kMegabyte, 'x');
  const std::string data = Bzip2(text, 1);
  // The text up to the end of block k packs into the same bytes up to there, then the end-of-stream
  // marker stands where block k + 1 begins: the first byte that differs holds that block's third
  // bit (the two markers first differ there).
  std::size_t blockStart[6] = {};
  for (std::size_t k = 0; k < 5; ++k) {
    const std::string shorter = Bzip2(text.substr(0, k * kBlock), 1);
    const auto differs = std::mismatch(data.begin(), data.end(), shorter.begin(), shorter.end()).first;
    blockStart[k] = static_cast<std::size_t>(differs - data.begin());
    if (k > 0) {
      ASSERT_GT(blockStart[k], blockStart[k - 1] + 14) << "block " << k << " does not end at " << k * kBlock;
    }
  }
  blockStart[5] = data.size() - 10;  // the end-of-stream marker
  ASSERT_GT(text.size(), 4 * kBlock);
  ASSERT_LT(data.size(), 5120u) << "one read holds the whole input";

  struct Case {
    std::string what;
    std::size_t flipAt;
    std::size_t blocksKept;
  };
  std::vector<Case> cases;
  // Byte 7 from where a block's first byte lies wholly inside the block's stored check value.
  for (std::size_t k = 0; k < 5; ++k)
    cases.push_back({"the check value of block " + std::to_string(k + 1), blockStart[k] + 7, k});
  cases.push_back({"the coded data of block 5", (blockStart[4] + 20 + blockStart[5]) / 2, 4});
  ASSERT_GT(cases.back().flipAt, blockStart[4] + 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = data;
    damaged[c.flipAt] = static_cast<char>(damaged[c.flipAt] ^ 0x10);
    EmptyOutputFolder();
    EXPECT_EQ(Decompress(dir.Write("input.bz2", damaged)), "Error : Corrupted file or incorrect file format.");
    const std::vector<Piece> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(SameBytes(pieces[0].bytes, text.substr(0, c.blocksKept * kBlock)));
  }
}

// The piece that holds the end of the last checked block was replaced by a folder behind the job's
// back: the unchecked bytes cannot be taken off it, and the status line says so.
TEST_F(DecompressJobTest, AnUncheckedPieceThatCannotBeCutBackIsReported) {
  std::string text, data;
  for (int i = 0; i < 3; ++i) {
    const std::string part = RandomText(random, 150000);
    text += part;
    data += Bzip2(part);
  }
  data[data.size() - 20000] ^= 0x01;  // in the last stream
  const std::string input = dir.Write("input.bz2", data);
  const std::string piece = outFolder + "/part_" + PieceNumber(data.size(), 0) + ".txt";
  QMetaObject::invokeMethod(
      window,
      [&] {
        std::filesystem::remove(piece);
        std::filesystem::create_directory(piece);
      },
      Qt::QueuedConnection);
  EXPECT_EQ(Decompress(input), "Error : Corrupted file or incorrect file format. Failed to remove the unchecked output from " +
                                   piece);
  ExpectIdle();
  EXPECT_TRUE(std::filesystem::is_directory(piece));
}

// Damaged copies of small bzip2 inputs: whatever the damage, the pieces hold the text from its
// start up to some point, and a job that says it finished holds all of it.
TEST_F(DecompressJobTest, DamagedInputsLeaveOnlyAPrefixOfTheTextInThePieces) {
  struct Input {
    std::string text, data;
  };
  std::vector<Input> inputs;
  for (int i = 0; i < 4; ++i) {
    const std::string text = RandomText(random, 20000 + random() % 230000);
    inputs.push_back({text, RandomStreams(random, text, 1 + i % 3)});
  }
  int finished = 0, failed = 0;
  for (int round = 0; round < 240; ++round) {
    const Input& input = inputs[static_cast<std::size_t>(round) % inputs.size()];
    std::string data = input.data;
    const std::size_t at = random() % data.size();
    const int kind = static_cast<int>(random() % 10);
    if (kind < 6) data[at] = static_cast<char>(data[at] ^ (1 << (random() % 8)));
    else if (kind < 8) data[at] = static_cast<char>(random());
    else if (kind < 9) data.resize(at);
    else data.replace(at, std::min<std::size_t>(16, data.size() - at), 16, '\0');
    SCOPED_TRACE(testing::Message() << "round " << round << ", damage " << kind << " at " << at);
    EmptyOutputFolder();
    const std::string status = Decompress(dir.Write("input.bz2", data), round % 2 ? "0" : "");
    const std::vector<Piece> pieces = Pieces();
    for (std::size_t i = 0; i < pieces.size(); ++i)
      ASSERT_EQ(pieces[i].name, "part_" + PieceNumber(data.size(), i) + ".txt");
    const std::string written = JoinPieces(pieces);
    ASSERT_TRUE(SameBytes(written, input.text.substr(0, written.size())));
    if (status == " Finished decompress") {
      ++finished;
      ASSERT_TRUE(SameBytes(written, input.text));
    } else {
      ++failed;
    }
  }
  EXPECT_GT(failed, 200) << "the damage must reach the decoder";
  RecordProperty("finished", finished);
}

// The job reads the input up to the size it had at the start. What happens to the file at the
// job's first message pass, after it has read one chunk of 5120 bytes.
TEST_F(DecompressJobTest, TheInputIsReadUpToItsSizeAtTheStartAndAReadThatStopsShortIsAnError) {
  enum class Change { Grows, Shrinks, FailsToRead };
  struct Case {
    const char* what;
    Change change;
    const char* status;  // {in}: the input's name
    bool whole;          // all the text in the pieces, or a prefix of it
  };
  const Case cases[] = {
      {"another stream appended", Change::Grows, " Finished decompress", true},
      {"cut to 20 000 bytes", Change::Shrinks, "Error : End of file is not where it should be.", false},
      {"a read error from byte 30 000 on", Change::FailsToRead, "Error : Failed to read input file {in} at position 30000",
       false},
  };
  const std::string text = RandomText(random, 400000);
  const std::string data = Bzip2(text, 1);
  ASSERT_GT(data.size(), 40000u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyOutputFolder();
    const std::string input = dir.Write("input.bz2", data);
    std::optional<ReadFault> fault;
    QMetaObject::invokeMethod(
        window,
        [&] {
          if (c.change == Change::Grows) std::ofstream(input, std::ios::binary | std::ios::app) << Bzip2("more\n");
          if (c.change == Change::Shrinks) std::filesystem::resize_file(input, 20000);
          if (c.change == Change::FailsToRead) fault.emplace(input, 30000, 40000);
        },
        Qt::QueuedConnection);
    EXPECT_EQ(Decompress(input, "0"), ReplaceAll(c.status, "{in}", input));
    EXPECT_EQ(fault && fault->Failures() > 0, c.change == Change::FailsToRead);
    fault.reset();
    ExpectIdle();
    const std::string written = JoinPieces(Pieces());
    EXPECT_TRUE(SameBytes(written, c.whole ? text : text.substr(0, written.size())));
    EXPECT_EQ(written.size() < text.size(), !c.whole);
  }
}

// Bytes after a complete stream that start no stream are trailing bytes only when no stream start
// ("BZh", a digit 1 to 9, the block or the end-of-stream signature) follows anywhere after them;
// otherwise a stream header is damaged and the job says so. Either way the pieces keep the streams
// before.
TEST_F(DecompressJobTest, BytesThatStartNoStreamAreIgnoredOnlyWhenNoStreamStartFollowsThem) {
  struct Case {
    std::string what, data, kept, status;
  };
  const std::string first = RandomText(random, 30000), second = RandomText(random, 300000);
  const std::string stream = Bzip2(first), next = Bzip2(second);
  const std::string ignored = " Finished decompress, ignored the {n} after the last stream";
  const std::string damaged = "Error : File / Stream misses BZh section";
  const auto note = [&](const std::string& count) { return ReplaceAll(ignored, "{n}", count); };

  std::vector<Case> cases = {
      {"junk, then a stream", stream + "GARBAGE!!!" + next, first, damaged},
      {"junk, then an empty stream", stream + "GARBAGE!!!" + Bzip2(""), first, damaged},
      {"junk, then a stream of block size 1", stream + "GARBAGE!!!" + Bzip2(second, 1), first, damaged},
      {"junk and nothing after it", stream + "GARBAGE!!!", first, note("10 bytes")},
      {"one byte", stream + "G", first, note("1 byte")},
      {"junk with near misses of a stream start",
       stream + "GARBAGE BZh0" + kSignature + " BZh91AY&SX BZh" + Bzip2("").substr(4), first, note("43 bytes")},
  };
  // The search reads 64 KiB at a time from the end of the last stream: the next stream's start
  // straddles the border of its first two chunks.
  for (std::size_t before = 1; before < 10; ++before)
    cases.push_back({"a stream start with " + std::to_string(before) + " of its bytes before the border",
                     stream + std::string(65536 - before, 'G') + next, first, damaged});
  // One bit flipped in the header of the third of six streams.
  std::string streams, streamsText, twoStreamsText;
  std::size_t thirdStart = 0;
  for (int i = 0; i < 6; ++i) {
    const std::string part = RandomText(random, 20000);
    if (i == 2) {
      thirdStart = streams.size();
      twoStreamsText = streamsText;
    }
    streams += Bzip2(part);
    streamsText += part;
  }
  for (std::size_t at = 0; at < 3; ++at) {
    std::string data = streams;
    data[thirdStart + at] = static_cast<char>(data[thirdStart + at] ^ 0x04);
    cases.push_back({"a bit flipped in byte " + std::to_string(at) + " of the third stream", data, twoStreamsText,
                     damaged});
  }

  for (const Case& c : cases) {
    for (const char* maxSize : {"", "0"}) {
      SCOPED_TRACE(testing::Message() << c.what << ", Max size '" << maxSize << "'");
      EmptyOutputFolder();
      EXPECT_EQ(Decompress(dir.Write("input.bz2", c.data), maxSize), c.status);
      ExpectIdle();
      EXPECT_TRUE(SameBytes(JoinPieces(Pieces()), c.kept));
    }
  }
}

// The search after the last stream goes to the file's end, over gigabytes of a hole too, and a read
// that fails on its way ends the job with the position.
TEST_F(DecompressJobTest, TheSearchAfterTheLastStreamGoesToTheEndOrSaysWhereItFailed) {
  const std::string text = RandomText(random, 30000);
  const std::string stream = Bzip2(text);
  const std::int64_t junkEnd = static_cast<std::int64_t>(stream.size()) + 200000;
  struct Case {
    const char* what;
    std::int64_t nextStreamAt;  // after junk of G, or after a hole where the junk ends at 0
    std::int64_t faultFrom;     // 0 for none
    const char* status;         // {in}: the input's name, {at}: the fault's position
  };
  const Case cases[] = {
      {"a stream after a hole of 50 GB", 50000000000, 0, "Error : File / Stream misses BZh section"},
      {"a stream after junk that cannot be read", junkEnd, junkEnd - 100000,
       "Error : Failed to read input file {in} at position {at}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyOutputFolder();
    const std::string junk = c.nextStreamAt == junkEnd ? std::string(200000, 'G') : "";
    const std::string input = dir.Write("input.bz2", stream + junk);
    std::filesystem::resize_file(input, static_cast<std::uintmax_t>(c.nextStreamAt));
    std::ofstream(input, std::ios::binary | std::ios::app) << Bzip2("next stream\n");
    std::optional<ReadFault> fault;
    if (c.faultFrom) fault.emplace(input, c.faultFrom);
    EXPECT_EQ(Decompress(input), ReplaceAll(ReplaceAll(c.status, "{in}", input), "{at}", std::to_string(c.faultFrom)));
    EXPECT_EQ(fault && fault->Failures() > 0, c.faultFrom != 0);
    fault.reset();
    ExpectIdle();
    EXPECT_TRUE(SameBytes(JoinPieces(Pieces()), text));
  }
}

TEST_F(DecompressJobTest, AnInputBeyond100GigabytesNamesItsPiecesWithThirteenDigits) {
  const std::string text = "first line\nsecond line\n";
  const std::string path = dir.Write("huge.bz2", Bzip2(text));
  std::filesystem::resize_file(path, 100000000000);  // zeros after the stream, on no disk space
  EXPECT_EQ(Decompress(path), " Finished decompress, ignored the " + std::to_string(100000000000 - Bzip2(text).size()) +
                                  " bytes after the last stream");
  const std::vector<Piece> pieces = Pieces();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].name, "part_0000000000000.txt");
  EXPECT_EQ(pieces[0].bytes, text);
  EXPECT_EQ(window->liSiz->Caption(), " 100 000 000 000 ");
}

// Each way in which a job ends: the status line, and on disk only bytes the library decoded.
TEST_F(DecompressJobTest, EveryEndShowsItsStatusAndKeepsOnlyDecodedBytes) {
  enum class Remains { Nothing, EmptyPiece, Decoded, DecodedPrefix };
  struct Case {
    const char* what;
    std::function<std::string()> input;  // the input's name
    const char* begin;
    const char* maxSize;
    const char* outputName;
    const char* status;  // {in}: the input's name, {out}: the output folder
    Remains remains;
  };
  const std::string text = RandomText(random, 400000);
  const std::string smallBlocks = Bzip2(text, 1);  // blocks of 100 000 bytes
  const auto file = [this](const std::string& data) { return [this, data] { return dir.Write("input.bz2", data); }; };
  std::string corrupted = smallBlocks;
  for (std::size_t i = 0; i < 8; ++i) corrupted[corrupted.size() * 3 / 4 + i] ^= 0x5A;
  const std::string input71 = Input71().data;
  const std::string empty = Bzip2("");
  ASSERT_EQ(empty.size(), 14u);
  ASSERT_LT(Bzip2("x").size(), 71u);
  ASSERT_LT(Bzip2(std::string(1024, '\0')).size(), 71u);

  const Case cases[] = {
      {"an input of 13 bytes", file(empty.substr(0, 13)), "", "", "part.txt",
       "Error : File {in} is too short for being a BZ2 file.", Remains::Nothing},
      {"an empty stream of 14 bytes", file(empty), "", "", "part.txt", " Finished decompress", Remains::EmptyPiece},
      {"one byte of text", file(Bzip2("x")), "", "", "part.txt", " Finished decompress", Remains::Decoded},
      {"1024 zeros", file(Bzip2(std::string(1024, '\0'))), "", "", "part.txt", " Finished decompress",
       Remains::Decoded},
      {"an input of 70 bytes", file(input71.substr(0, 70)), "", "", "part.txt",
       "Error : End of file is not where it should be.", Remains::Decoded},
      {"a folder",
       [this] {
         std::filesystem::create_directory(dir.File("folder"));
         return dir.File("folder");
       },
       "", "", "part.txt", "Error : File {in} is too short for being a BZ2 file.", Remains::Nothing},
      {"a missing input", [this] { return dir.File("missing.bz2"); }, "", "", "part.txt",
       "Error : File {in} does not exist", Remains::Nothing},
      {"an input that is not bzip2", file(text.substr(0, 5000)), "", "", "part.txt",
       "Error : File / Stream misses BZh section", Remains::EmptyPiece},
      {"a stream cut short", file(smallBlocks.substr(0, smallBlocks.size() * 2 / 3)), "", "0", "part.txt",
       "Error : End of file is not where it should be.", Remains::Decoded},
      {"a corrupted block", file(corrupted), "", "0", "part.txt", "Error : Corrupted file or incorrect file format.",
       Remains::DecodedPrefix},
      {"garbage after the last stream", file(smallBlocks + "garbage after the stream"), "", "0", "part.txt",
       " Finished decompress, ignored the 24 bytes after the last stream", Remains::Decoded},
      {"an output name without a dot", file(input71), "", "", "part", "Error : Missing proper output file name",
       Remains::Nothing},
      {"a dot only before the last slash", file(input71), "", "", "dir.old/part",
       "Error : Missing proper output file name", Remains::Nothing},
      {"a missing output folder", file(input71), "", "", "missing/part.txt",
       "Error : Failed to create output file {out}/missing/part_000.txt", Remains::Nothing},
      {"a Max size whose bytes do not fit", file(input71), "", "8796093022208", "part.txt",
       "Error : Max size 8796093022208 MB is too large", Remains::Nothing},
      {"the largest Max size", file(smallBlocks), "", "8796093022207", "part.txt", " Finished decompress",
       Remains::Decoded},
      {"a Begin of 0", file(smallBlocks), "0", "0", "part.txt", " Finished decompress", Remains::Decoded},
      {"a Begin below 0", file(smallBlocks), "-5", "0", "part.txt", " Finished decompress", Remains::Decoded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyOutputFolder();
    const std::string input = c.input();
    window->eBeg->SetText(c.begin);
    const std::string status = Decompress(input, c.maxSize, c.outputName);
    EXPECT_EQ(status, ReplaceAll(ReplaceAll(c.status, "{in}", input), "{out}", outFolder));
    ExpectIdle();
    EXPECT_TRUE(machine.boxes.empty());
    const std::vector<Piece> pieces = Pieces();
    const std::string written = JoinPieces(pieces);
    switch (c.remains) {
      case Remains::Nothing:
        EXPECT_TRUE(pieces.empty());
        break;
      case Remains::EmptyPiece:
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].bytes, "");
        break;
      case Remains::Decoded:
      case Remains::DecodedPrefix: {
        const std::string decoded = Bunzip2(FileBytes(input));
        EXPECT_FALSE(written.empty());
        EXPECT_TRUE(SameBytes(written, c.remains == Remains::Decoded ? decoded : decoded.substr(0, written.size())));
        break;
      }
    }
  }
}

// The decoder starts again at each stream: a start that fails there ends the job with its code, as
// one at the job's start does, and the pieces keep the streams before.
TEST_F(DecompressJobTest, ADecoderThatCannotStartEndsTheJobWithItsCodeAndKeepsTheStreamsBefore) {
  const std::string input = dir.Write("input.bz2", Bzip2("first stream\n") + Bzip2("second stream\n"));
  struct Case {
    const char* what;
    int failingStart;
    const char* kept;
  };
  for (const Case c : {Case{"at the job's start", 1, ""}, Case{"at the second stream", 2, "first stream\n"}}) {
    SCOPED_TRACE(c.what);
    EmptyOutputFolder();
    const DecoderStartFault fault(c.failingStart);

    EXPECT_EQ(Decompress(input), "Error : Initialization failed code = " + std::to_string(BZ_MEM_ERROR));

    EXPECT_EQ(gDecoderStarts, c.failingStart);
    ExpectIdle();
    const std::vector<Piece> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].bytes, c.kept);
  }
  EXPECT_EQ(Decompress(input), " Finished decompress");
  EXPECT_EQ(JoinPieces(Pieces()), "first stream\nsecond stream\n");
}

TEST_F(DecompressJobTest, ANumberFieldThatDoesNotConvertShowsTheConversionBoxAndLeavesTheWindowIdle) {
  const Streams input = Input71();
  const std::string path = dir.Write("input.bz2", input.data);
  for (TEdit* field : {window->eBeg, window->eEnd, window->eSiz}) {
    SCOPED_TRACE(field == window->eBeg ? "Begin" : field == window->eEnd ? "End" : "Max size");
    machine.boxes.clear();
    window->ciFil->SetText(path);
    window->coFil->SetText(outFolder + "/part.txt");
    field->SetText("12a");
    window->bsRun01->click();

    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_EQ(machine.boxes[0].text, "'12a' is not a valid integer value.");
    EXPECT_EQ(window->lInfo->Caption(), "Error : Decompress not started: '12a' is not a valid integer value");
    ExpectIdle();
    EXPECT_TRUE(Pieces().empty());

    field->SetText("");
    window->bsRun01->click();
    EXPECT_EQ(window->lInfo->Caption(), " Finished decompress");
    EXPECT_EQ(JoinPieces(Pieces()), input.text);
    EmptyOutputFolder();
  }
}

// The file size limit makes a write fail part-way. It binds the whole process, so the job runs in a
// child, which reports the status line through a pipe.
TEST_F(DecompressJobTest, AWriteThatFailsEndsWithAnErrorAndKeepsWhatWasWritten) {
  constexpr rlim_t kLimit = 150000;
  const std::string text = RandomText(random, 400000);
  const std::string input = dir.Write("input.bz2", Bzip2(text));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ends[0]);
    const FileSizeCap cap(kLimit);
    if (!cap.ok()) ::_exit(2);
    const std::string status = Decompress(input);
    ::_exit(::write(ends[1], status.data(), status.size()) == static_cast<ssize_t>(status.size()) ? 0 : 3);
  }
  ::close(ends[1]);
  std::string status;
  char buffer[256];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) status.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int exitStatus = 0;
  ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
  ASSERT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << exitStatus;

  const std::string piece = "part_" + PieceNumber(FileBytes(input).size(), 0) + ".txt";
  EXPECT_EQ(status, "Error : Failed to write output file " + outFolder + "/" + piece);
  const std::vector<Piece> pieces = Pieces();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].name, piece);
  EXPECT_TRUE(SameBytes(pieces[0].bytes, text.substr(0, kLimit)));
}

// The input is held open denying writes, so a piece of the same name cannot replace it.
TEST_F(DecompressJobTest, APieceNamedAsTheOpenInputIsRefusedAndTheInputStaysIntact) {
  std::string text;
  while (text.size() < 3 * kLargestOutputBlock) text += Xs(text.size() % 5000) + "\n";
  const std::string data = Bzip2(text);
  for (const std::size_t number : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "piece " << number);
    EmptyOutputFolder();
    // The name follows from the compressed size, so the input is given the name of the very piece
    // the job will try to create.
    const std::string input = dir.Write("out/part_" + PieceNumber(data.size(), number) + ".txt", data);

    EXPECT_EQ(Decompress(input, "0"), "Error : Failed to create output file " + input);
    ExpectIdle();
    EXPECT_EQ(FileBytes(input), data);
    const std::vector<Piece> pieces = Pieces();
    // The input lies in the output folder and is counted too: alone for piece 0, after the written
    // piece 0 for piece 1.
    ASSERT_EQ(pieces.size(), number + 1);
    if (number == 0) continue;
    const std::string& first = pieces[0].bytes;
    EXPECT_FALSE(first.empty());
    // The line feed of the cut was already dropped when the second piece was refused, so it is
    // added back for the comparison.
    EXPECT_TRUE(SameBytes(text.substr(0, first.size() + 1), first + "\n"));
  }
}

// A click on Decomp during the job's first message pass asks whether to cancel; yes ends the job
// after that pass, with what the first decoder call produced on disk.
TEST_F(DecompressJobTest, ACancelAtTheFirstMessagePassEndsTheJobAsFinished) {
  std::string text;
  while (text.size() < 2000000) text += Xs(999) + "\n";
  const std::string data = Padded(Bzip2(text));
  ASSERT_LT(data.size(), 5120u) << "the first read holds the whole block";
  const std::string input = dir.Write("input.bz2", data);
  machine.answers = {IDYES};
  window->ldRat->SetCaption("7.0");
  std::string captionWhileRunning, statusWhileRunning, ratioWhileRunning;
  QMetaObject::invokeMethod(
      window,
      [this, &captionWhileRunning, &statusWhileRunning, &ratioWhileRunning] {
        captionWhileRunning = window->Caption();
        statusWhileRunning = window->lInfo->Caption();
        ratioWhileRunning = window->ldRat->Caption();
        window->ExecCmd(1);
      },
      Qt::QueuedConnection);

  EXPECT_EQ(Decompress(input), " Finished decompress");

  EXPECT_EQ(captionWhileRunning, "Pelmora - Decompressing");
  EXPECT_EQ(statusWhileRunning, "Decompressing file " + input);
  EXPECT_EQ(ratioWhileRunning, "0 ");
  // The figures at the cancel: the whole input read, one output buffer written.
  EXPECT_EQ(window->ldPrc->Caption(), "100.00%");
  EXPECT_EQ(window->loTot->Caption(), "   97 280 ");
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "This Pelmora copy is reserved, wish to cancel ?");
  ExpectIdle();
  const std::vector<Piece> pieces = Pieces();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_TRUE(SameBytes(pieces[0].bytes, text.substr(0, kLargestOutputBlock)));
}

TEST_F(DecompressJobTest, ASecondJobIsRefusedWhileOneRuns) {
  const std::string input = dir.Write("input.bz2", Input71().data);
  window->ciFil->SetText(input);
  window->coFil->SetText(outFolder + "/part.txt");
  window->lInfo->SetCaption("Decompressing file first.bz2");
  // Busy is set by hand, and DecompressFile is called directly, since ExecCmd(1) on a busy window
  // asks about cancelling instead.
  window->bBusy = true;

  window->DecompressFile();

  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "This copy is reserved / running, cannot execute");
  EXPECT_EQ(window->lInfo->Caption(), "Decompressing file first.bz2");
  EXPECT_TRUE(window->bBusy);
  EXPECT_TRUE(Pieces().empty());
  // No job runs that would clear the flag again.
  window->bBusy = false;
}

// A name picked from a history list is the one decoded, and both names go to the top of their lists.
TEST_F(DecompressJobTest, TheJobShowsItsFilesAndPutsTheirNamesAtTheTopOfTheHistories) {
  const Streams input = Input71();
  const std::string path = dir.Write("input.bz2", input.data);
  const std::string other = dir.Write("other.bz2", Bzip2("other text\n"));
  window->ciFil->Items().Add(other);
  window->ciFil->Items().Add(path);
  window->ciFil->setCurrentIndex(1);
  window->coFil->Items().Add(dir.File("elsewhere.txt"));
  window->coFil->Items().Add(outFolder + "/part.txt");
  window->coFil->setCurrentIndex(1);
  window->ldRat->SetCaption("7.0");

  window->ExecCmd(1);

  EXPECT_EQ(window->lInfo->Caption(), " Finished decompress");
  EXPECT_EQ(JoinPieces(Pieces()), input.text);
  EXPECT_EQ(window->ciFil->Items().Strings(0), path);
  EXPECT_EQ(window->coFil->Items().Strings(0), outFolder + "/part.txt");
  EXPECT_EQ(window->ciFil->Items().Count(), 2);
  EXPECT_EQ(window->ciFil->Text(), path);
  EXPECT_EQ(window->coFil->Text(), outFolder + "/part.txt");
  EXPECT_EQ(window->liFil->Caption(), path);
  EXPECT_EQ(window->loFil->Caption(), outFolder + "/part_000.txt");
  EXPECT_EQ(window->liSiz->Caption(), "    71 ");
  // The end shows the final figures: 6 bytes out of 71.
  EXPECT_EQ(window->ldRat->Caption(), "0.1");
  EXPECT_EQ(window->ldPrc->Caption(), "100.00%");
  EXPECT_TRUE(std::regex_match(window->ldTme1->Caption(), std::regex(R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d)")))
      << window->ldTme1->Caption();
}

}  // namespace

namespace {

// Cut at its NUL, every piece's name would be "out/part", a file that is there already. No file has
// the whole name, so the first piece cannot be created and the job says so.
TEST_F(DecompressJobTest, AnOutputNameWithANulByteCreatesNoPieceAndLeavesTheFileBeforeItAlone) {
  const Streams input = Input71();
  const std::string path = dir.Write("input.bz2", input.data);
  dir.Write("out/part", "kept");
  const std::string outputName("part\0a.txt", 10);

  EXPECT_EQ(Decompress(path, "1", outputName),
            "Error : Failed to create output file " + outFolder + "/part" + std::string(1, '\0') + "a_" +
                PieceNumber(input.data.size(), 0) + ".txt");
  ExpectIdle();
  EXPECT_EQ(dir.Read("out/part"), "kept");
  EXPECT_EQ(FolderEntries(outFolder), std::vector<std::string>{"part"});
}

}  // namespace
