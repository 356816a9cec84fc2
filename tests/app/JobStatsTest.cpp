/*
 * Checks the figures a decompression job shows in its window: percentage, bar, byte counts, times,
 * speed, ratio and estimated output size. Some tests fill JobCounters by hand and pass the tick to
 * UpdateStatistics, so no real time has to go by. Others pack data with Bzip2, run a whole job
 * through ExecCmd(1) and compare the labels with the pieces written. In the fixture, Prepare sets
 * the counters, PrepareWindow the paths, and Figures lists the labels that the data check box
 * governs.
 */
#include "app/JobStats.h"

#include "app/Bzip10.h"
#include "system/Stream64.h"
#include "platform/os/WinApi.h"
#include "system/xtSys30.h"
#include "tests/support/Bzip2Data.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowFixture.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The digits of a number label, without the blanks of the pattern.
std::string Digits(const std::string& caption) {
  // Labels group digits in threes and pad them, so "   10 240 " becomes "10240" and compares equal
  // to std::to_string of the count. Anything other than a blank stays and makes the comparison
  // fail.
  std::string digits = caption;
  digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
  return digits;
}

class JobStatsTest : public WindowFixture {
 protected:
  ~JobStatsTest() override { window->Free(); }

  // The counters as the decode loop leaves them after `elapsed` milliseconds, and the tick of the
  // update then.
  void Prepare(std::int64_t inputSize, std::int64_t bytesRead, std::int64_t bytesWritten, std::uint32_t elapsed) {
    // The clock is read once, and lastTick is derived from the stored start. The difference is
    // thus exactly `elapsed`, however long the test is held up, and unsigned arithmetic keeps it
    // so across a wrap.
    counters = {inputSize, bytesRead, bytesWritten, GetTickCount() - elapsed};
    lastTick = counters.StartTick + elapsed;
  }

  // Sets the window up for a job on data, with its pieces in the folder `out`.
  void PrepareWindow(const std::string& data) {
    window->ciFil->SetText(dir.Write("input.bz2", data));
    std::filesystem::create_directory(out);
    window->coFil->SetText(out + "/part.txt");
    for (TEdit* field : {window->eBeg, window->eEnd, window->eSiz}) field->SetText("");
  }

  // The order matters: AnUpdateInTheLoopShowsTheCountsOfTheJob picks captions by position. ldPrc
  // is left out because it is updated whatever the check boxes say.
  std::vector<TLabel*> Figures() const {
    return {window->liTot, window->loTot, window->lxShow1, window->luTme,
            window->lrTme, window->ldSpd, window->ldRat,   window->loSiz};
  }

  const std::string out = dir.File("out");
  TBzip010* const window = NewForm<TBzip010>();
  JobCounters counters;
  std::uint32_t lastTick = 0;
};

TEST_F(JobStatsTest, AnUpdateFormatsEveryFigure) {
  struct Case {
    const char* what;
    std::int64_t inputSize, bytesRead, bytesWritten;
    std::uint32_t elapsed;
    const char *percent, *read, *written, *used, *left, *speed, *ratio, *outputSize;
  };
  // In the first row 8638 / 1234 gives 7.0, so 10000 input bytes suggest 70 000 of output, and 2 s
  // * 8766 / 1234 leaves 14.2 s. Speed counts output in units of 1048576 bytes. The size estimate
  // uses the unrounded ratio, since 10.5 would give 10 500 000. The time left is blank at the end
  // of the input and also while nothing is read, when there is no rate to go by.
  const Case cases[] = {
      {"a 1234th part", 10000, 1234, 8638, 2000,  //
       "12.34%", "   1 234 ", "   8 638 ", "2 s ", "14 s ", "0.00 MB/s ", "7.0", "   70 000 "},
      {"ten mebibytes in two seconds", 1000000, 1000000, 10485760, 2000,  //
       "100.00%", "  1 000 000 ", "  10 485 760 ", "2 s ", "", "5.00 MB/s ", "10.5", "  10 485 760 "},
      {"half way after 61 seconds", 1000000, 500000, 3500000, 61000,  //
       "50.00%", "   500 000 ", "  3 500 000 ", "1 m 01 s ", "1 m 01 s ", "0.05 MB/s ", "7.0", "  7 000 000 "},
      {"nothing read yet", 71, 0, 0, 1000,  //
       "0.00%", "    0 ", "    0 ", "1 s ", "", "0.00 MB/s ", "0.0", "    0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(c.inputSize, c.bytesRead, c.bytesWritten, c.elapsed);
    UpdateStatistics(*window, counters, lastTick);
    EXPECT_EQ(window->ldPrc->Caption(), c.percent);
    // The bar counts hundredths of a percent: 500000 of 1000000 bytes gives 5000, next to the
    // caption 50.00%.
    EXPECT_EQ(window->pBar->Position(), static_cast<int>(c.bytesRead * 10000 / c.inputSize));
    EXPECT_EQ(window->liTot->Caption(), c.read);
    EXPECT_EQ(window->loTot->Caption(), c.written);
    EXPECT_EQ(window->lxShow1->Caption(), "    0 ");
    EXPECT_EQ(window->luTme->Caption(), c.used);
    EXPECT_EQ(window->lrTme->Caption(), c.left);
    EXPECT_EQ(window->ldSpd->Caption(), c.speed);
    EXPECT_EQ(window->ldRat->Caption(), c.ratio);
    EXPECT_EQ(window->loSiz->Caption(), c.outputSize);
  }
}

TEST_F(JobStatsTest, CheckBoxesSwitchTheBarAndTheFiguresOff) {
  struct Case {
    bool progress, data;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "progress " << c.progress << ", data " << c.data);
    window->cbPrg->SetChecked(c.progress);
    window->cbData->SetChecked(c.data);
    // Known values go in first, because the counters are the same in every round and figures left
    // from the round before would hide a part that failed to update or to stay off.
    window->pBar->SetPosition(0);
    for (TLabel* label : Figures()) label->SetCaption("unchanged");
    Prepare(10000, 1234, 8638, 2000);

    UpdateStatistics(*window, counters, lastTick);

    EXPECT_EQ(window->ldPrc->Caption(), "12.34%");
    EXPECT_EQ(window->pBar->Position(), c.progress ? 1234 : 0);
    for (TLabel* label : Figures()) EXPECT_EQ(label->Caption() == "unchanged", !c.data) << label->Caption();
  }
}

TEST_F(JobStatsTest, TheGateOpensOnceASecondAndAnUpdateClosesIt) {
  TStatisticsGate gate;
  gate.CloseAt(GetTickCount());
  EXPECT_FALSE(gate.Due());

  // A closing time 1500 ms in the past stands in for waiting.
  gate.CloseAt(GetTickCount() - 1500);
  EXPECT_TRUE(gate.Due());
  const std::uint32_t closedAt = gate.Close();
  EXPECT_FALSE(gate.Due());
  EXPECT_LT(static_cast<std::uint32_t>(GetTickCount() - closedAt), 500u);
}

// The tick counter wraps after about 49.7 days: the elapsed time is the distance across the wrap.
TEST_F(JobStatsTest, TheElapsedTimeRunsOnAcrossAWrapOfTheTickCounter) {
  // The start lies 500 ticks before the wrap to zero and the update comes at tick 1500, so 2000 ms
  // have passed. The counts are those of the 1234th part above, hence the same 2 s and 14 s.
  counters = {10000, 1234, 8638, 0xFFFFFFFFu - 499};
  UpdateStatistics(*window, counters, 1500);
  EXPECT_EQ(window->luTme->Caption(), "2 s ");
  EXPECT_EQ(window->lrTme->Caption(), "14 s ");
}

TEST_F(JobStatsTest, TheReadDisplayShowsPositionAndSizeOnlyWhenTicked) {
  std::filesystem::resize_file(dir.Write("input.bz2", ""), 12050);
  TStream64 input(dir.File("input.bz2"), fmOpenRead | fmShareDenyWrite);
  input.SetPosition64(10240);

  window->cbShw1->SetChecked(false);
  ShowReadPosition(*window, input);
  EXPECT_EQ(window->ldShow1->Caption(), "000 ");
  EXPECT_EQ(window->ldShow2->Caption(), "000 ");

  window->cbShw1->SetChecked(true);
  ShowReadPosition(*window, input);
  EXPECT_EQ(window->ldShow1->Caption(), "   10 240 ");
  EXPECT_EQ(window->ldShow2->Caption(), "   12 050 ");
  // Showing the position must not move it, or reading would go on from the wrong byte.
  EXPECT_EQ(input.GetPosition64(), 10240);
}

// Three streams whose last one starts inside the last chunk read (chunks are 5120 bytes), decoded
// well within a second: no once-a-second update runs, the end shows the final figures, and the read
// display shows the last read.
TEST_F(JobStatsTest, AJobWithinItsFirstSecondShowsOnlyTheFiguresOfItsEnd) {
  std::string text;
  // The numbers jump about so that the text does not shrink too far: the packed data has to pass
  // two chunks.
  for (int i = 0; text.size() < 26000; ++i) text += std::to_string(i * 7919 % 100003) + (i % 3 ? " " : "\n");
  const std::string data = Bzip2(text) + Bzip2("second\n") + Bzip2("third\n");
  // Two chunks end at 10240 and three at 15360. The bounds put the end of the data past the second
  // and the start of the last stream before the end of the third, to match the read position of 10
  // 240 expected below.
  ASSERT_GT(data.size(), 10240u);
  ASSERT_LT(data.size() - Bzip2("third\n").size(), 10240u + 5120u);
  PrepareWindow(data);
  for (TLabel* label : Figures()) label->SetCaption("before");
  window->ldPrc->SetCaption("before");

  window->ExecCmd(1);

  ASSERT_EQ(window->lInfo->Caption(), " Finished decompress");
  const std::string output = text + "second\nthird\n";
  EXPECT_EQ(JoinPieces(ReadPieces(out)), output);
  char ratio[16];
  std::snprintf(ratio, sizeof ratio, "%.1f", static_cast<double>(output.size()) / static_cast<double>(data.size()));
  EXPECT_EQ(window->ldRat->Caption(), ratio);
  EXPECT_EQ(window->ldPrc->Caption(), "100.00%");
  EXPECT_EQ(window->pBar->Position(), 10000);
  EXPECT_EQ(Digits(window->liTot->Caption()), std::to_string(data.size()));
  EXPECT_EQ(Digits(window->loTot->Caption()), std::to_string(output.size()));
  EXPECT_EQ(Digits(window->loSiz->Caption()), std::to_string(output.size()));
  EXPECT_EQ(window->luTme->Caption(), "") << "under a second";
  EXPECT_EQ(window->ldShow1->Caption(), "   10 240 ");
  EXPECT_EQ(Digits(window->ldShow2->Caption()), std::to_string(data.size()));
  EXPECT_EQ(window->liSiz->Caption(), window->ldShow2->Caption());
}

// A message pass that takes more than a second opens the gate, so the next tail step updates the
// figures from the job's own counts. A block of random text yields output only once all its input
// is read, and then a full output buffer per decoder call: the slow pass comes with the first
// output, and the update after the next call sees the whole input read and two buffers written.
TEST_F(JobStatsTest, AnUpdateInTheLoopShowsTheCountsOfTheJob) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 300000) text += static_cast<char>('a' + random() % 26) + std::string(random() % 16 ? "" : "\n");
  const std::string data = Bzip2(text);
  // A block is followed by ten bytes of end mark and checksum, plus padding to a full byte. More
  // than 16 bytes in the last chunk therefore means that data of the block itself reaches into it.
  ASSERT_GT(data.size() % 5120, 16u) << "the block ends in the last chunk";
  PrepareWindow(data);

  std::uintmax_t writtenAtUpdate = 0;
  int barAtUpdate = 0;
  std::vector<std::string> shown;  // the labels of Figures(), then ldPrc
  const auto afterUpdate = [&] {
    writtenAtUpdate = std::filesystem::directory_iterator(out)->file_size();
    barAtUpdate = window->pBar->Position();
    for (TLabel* label : Figures()) shown.push_back(label->Caption());
    shown.push_back(window->ldPrc->Caption());
  };
  // Runs in the job's message passes and posts itself again until the piece has bytes. It refers
  // to locals of the test, itself included, which are still alive because the job runs inside
  // ExecCmd.
  std::function<void()> untilOutput = [&] {
    if (std::filesystem::directory_iterator(out)->file_size() == 0) {
      QMetaObject::invokeMethod(window, untilOutput, Qt::QueuedConnection);
      return;
    }
    // Sleeping here holds up the decode loop for longer than the gate's second. afterUpdate is
    // queued, not called, so that the loop can decode another buffer and update the figures before
    // they are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    QMetaObject::invokeMethod(window, afterUpdate, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(window, untilOutput, Qt::QueuedConnection);

  window->ExecCmd(1);

  ASSERT_EQ(window->lInfo->Caption(), " Finished decompress");
  ASSERT_EQ(shown.size(), 9u);
  const std::string &read = shown[0], &written = shown[1], &zero = shown[2], &used = shown[3], &left = shown[4],
                    &speed = shown[5], &ratio = shown[6], &outputSize = shown[7], &percent = shown[8];
  // A full output buffer is 19 * 5120 = 97280 bytes. Two make 194560, short of the 300000 in the
  // text, so the figures were caught in mid-job.
  EXPECT_EQ(writtenAtUpdate, 2u * 19 * 5120);
  EXPECT_EQ(Digits(read), std::to_string(data.size()));
  EXPECT_EQ(Digits(written), std::to_string(writtenAtUpdate));
  EXPECT_EQ(zero, "    0 ");
  EXPECT_EQ(percent, "100.00%");
  EXPECT_EQ(barAtUpdate, 10000);
  EXPECT_EQ(used, "1 s ");
  EXPECT_EQ(left, "");
  // The time beyond the sleep varies, so just the form is matched; 194560 bytes in 1.1 s come to
  // about 0.17.
  EXPECT_TRUE(std::regex_match(speed, std::regex(R"(0\.\d\d MB/s )"))) << speed;
  char ratioText[16];
  std::snprintf(ratioText, sizeof ratioText, "%.1f",
                static_cast<double>(writtenAtUpdate) / static_cast<double>(data.size()));
  EXPECT_EQ(ratio, ratioText);
  EXPECT_EQ(Digits(outputSize), std::to_string(writtenAtUpdate));
}

}  // namespace
