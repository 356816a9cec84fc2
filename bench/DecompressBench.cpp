// Times the main window's decompression job against `bzip2 -dc` on the same input, side by side in
// one run, and measures the job's peak memory. Not a test: run it by hand on a large input.
//
//   decompress_bench --make INPUT [MB]               writes a log-like text of at least MB (default
//                                                    120) MB as concatenated bzip2 streams
//   decompress_bench INPUT OUTDIR [MAX_MB [REPEATS]]  times both REPEATS (default 3) times, reports
//                                                    the best of each; Max size defaults to 100
#include "app/Bzip10.h"
#include "bench/BenchSupport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "system/xtSys30.h"
#include "tests/support/Bzip2Data.h"
#include "tests/support/SettingsFileScope.h"


#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStreamText = 16 * 1024 * 1024;  // text per bzip2 stream of the made input

// ---- the input ----

// Log lines with a rising clock and fields drawn from small vocabularies, so the text compresses
// about as well as a real server log.
class LogText {
public:
  std::string Lines(std::size_t atLeast) {
    std::string text;
    // A line has at most 255 characters, so the one that crosses atLeast still fits in the
    // reserve.
    text.reserve(atLeast + 256);
    while (text.size() < atLeast) text += Line();
    return text;
  }

private:
  std::string Line() {
    // Repeated entries weight the draw: INFO and GET each come up in 3 of 6 picks, status 200 in 4
    // of 9.
    static const char* const kLevels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"};
    static const char* const kVerbs[] = {"GET", "GET", "GET", "POST", "PUT", "DELETE"};
    static const char* const kPaths[] = {"/api/orders/", "/api/items/", "/api/users/", "/static/img/", "/search?q="};
    static const char* const kUsers[] = {"alice", "bob", "carla", "dmitri", "erin", "farid", "greta", "hiro"};
    static const int kStatus[] = {200, 200, 200, 200, 201, 204, 304, 404, 500};
    // Moves the clock on by 0 to 249 ms, so neighbouring lines may share a stamp but time never
    // runs backwards.
    millis_ += Pick(250);
    char line[256];
    const std::uint64_t s = millis_ / 1000;
    // The day wraps after 28, which keeps the date valid however long the text grows. With s =
    // 90061 the stamp reads 2024-05-02 01:01:01: one full day, then 3661 seconds.
    std::snprintf(line, sizeof line,
                  "2024-05-%02u %02u:%02u:%02u.%03u %s [worker-%02u] %s %s%u user=%s status=%d bytes=%u time=%ums\n",
                  static_cast<unsigned>(1 + s / 86400 % 28), static_cast<unsigned>(s / 3600 % 24),
                  static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60),
                  static_cast<unsigned>(millis_ % 1000), kLevels[Pick(std::size(kLevels))],
                  static_cast<unsigned>(Pick(16)), kVerbs[Pick(std::size(kVerbs))], kPaths[Pick(std::size(kPaths))],
                  static_cast<unsigned>(Pick(100000)), kUsers[Pick(std::size(kUsers))],
                  kStatus[Pick(std::size(kStatus))], static_cast<unsigned>(Pick(65536)),
                  static_cast<unsigned>(1 + Pick(999)));
    return line;
  }

  // Gives 0 to n - 1, ready to use as an array index. n must be at least 1, since n - 1 would wrap
  // around for 0.
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  // The fixed seed lets the same build make the same input again, so timings from different days
  // can be compared.
  std::mt19937_64 random_{20240517};
  std::uint64_t millis_ = 0;
};

void MakeInput(const std::string& path, std::size_t megabytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  // One generator serves all streams, so the clock and the random sequence run on from one stream
  // to the next instead of repeating the same text.
  LogText log;
  std::size_t textBytes = 0, streams = 0;
  // The size is counted in text, not in compressed bytes, and only whole streams are written: 120
  // MB takes 8 streams of 16 MB, thus a little over 128 MB of text.
  while (textBytes < megabytes * 1024 * 1024) {
    const std::string text = log.Lines(kStreamText);
    out << Bzip2(text, 9);
    textBytes += text.size();
    ++streams;
  }
  // Closing flushes what is still buffered, so a disk that fills up at the very end is caught by
  // the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  std::cout << path << ": " << fs::file_size(path) << " bytes, " << streams << " streams of " << textBytes
            << " bytes of text\n";
}

// ---- measuring ----

// User plus system time: beside the wall time it tells working from waiting (on the display, the disk).
double CpuSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Covers all threads of this process but not its children, so the bzip2 runs never leak into the
// job's figure.
double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// A field of /proc/self/status in kB, -1 when absent.
long StatusKb(const std::string& field) {
  // The colon in the match keeps a field from matching a longer name that starts the same.
  // std::stol skips the blanks before the number and stops at the unit: "VmHWM:   5120 kB" gives
  // 5120.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Sets the peak resident size back to the current one; false when the kernel does not let us.
bool ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The text reaches the kernel only with this flush, so a refusal shows in the stream's state
  // from here on.
  clear.flush();
  return static_cast<bool>(clear);
}

struct PieceCount {
  int pieces = 0;
  std::uintmax_t bytes = 0;
};

// Has to agree with the "piece.txt" that RunJob enters as the output name. RemovePieces deletes
// whatever passes this test, while ref.out does not pass and so stays out of both the count and
// the removal.
bool IsPiece(const fs::path& file) {
  const std::string name = file.filename().string();
  return name.rfind("piece_", 0) == 0 && file.extension() == ".txt";
}

PieceCount CountPieces(const fs::path& dir) {
  PieceCount count;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!IsPiece(entry.path())) continue;
    ++count.pieces;
    count.bytes += entry.file_size();
  }
  return count;
}

void RemovePieces(const fs::path& dir) {
  // The paths are collected first because deleting files while a directory_iterator is running
  // leaves it open which entries it still reports.
  std::vector<fs::path> pieces;
  for (const auto& entry : fs::directory_iterator(dir))
    if (IsPiece(entry.path())) pieces.push_back(entry.path());
  for (const auto& piece : pieces) fs::remove(piece);
}

struct JobRun {
  double seconds = 0;
  double cpuSeconds = 0;
  // Growth of the peak during the job, not the peak itself: 80000 kB before and 95000 kB after
  // give 15000.
  long peakIncreaseKb = 0;
  long idleKb = 0;
  // When false, peakIncreaseKb shows only what went beyond the highest peak the process had
  // reached earlier; PrintJob says so in its line.
  bool peakReset = false;
  PieceCount output;
  std::string status;
};

JobRun RunJob(TBzip010& window, const std::string& input, const fs::path& outDir, const std::string& maxSize) {
  // Pieces left from an earlier round would otherwise be counted as output of this one.
  RemovePieces(outDir);
  window.ciFil->SetText(input);
  window.coFil->SetText((outDir / "piece.txt").string());
  window.eBeg->SetText("");
  window.eSiz->SetText(maxSize);
  // Lets events queued by the new field texts run now, outside the timed stretch.
  Application.ProcessMessages();

  JobRun run;
  // The reset must come before the VmHWM reading below, which is the baseline for the increase.
  run.peakReset = ResetPeakRss();
  run.idleKb = StatusKb("VmRSS");
  const long peakBefore = StatusKb("VmHWM");
  const double cpuStart = OwnCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  // The job counts as finished when this call returns: the clock stops right after it, and the
  // pieces and the status label are read next.
  window.ExecCmd(1);
  run.seconds = Seconds(start);
  run.cpuSeconds = OwnCpuSeconds() - cpuStart;
  run.peakIncreaseKb = StatusKb("VmHWM") - peakBefore;
  run.output = CountPieces(outDir);
  run.status = window.lInfo->Caption();
  return run;
}

struct ReferenceRun {
  double seconds = 0;
  double cpuSeconds = 0;
  std::uintmax_t bytes = 0;
};

// `bzip2 -dc INPUT > OUTDIR/ref.out`, started directly, without a shell.
ReferenceRun RunReference(const std::string& input, const fs::path& outDir) {
  const fs::path out = outDir / "ref.out";
  // Started before the fork, so the time includes launching bzip2 as well as its work.
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Between fork and exec the child makes only a few plain system calls, because just the
    // forking thread exists in it and a lock held by another thread would never be released. It
    // leaves with _exit, which skips the exit handlers and the output buffers copied from the
    // parent.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    execlp("bzip2", "bzip2", "-dc", input.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 hands back the usage of this one child; RUSAGE_CHILDREN would add up the rounds. The
  // codes 126 and 127 from the child end in this exception too.
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("bzip2 -dc failed");
  ReferenceRun run;
  run.seconds = Seconds(start);
  run.cpuSeconds = CpuSeconds(usage);
  run.bytes = fs::file_size(out);
  return run;
}

// ---- reporting ----

void PrintJob(int round, const JobRun& run, std::uintmax_t inputSize) {
  // MB/s in mebibytes, as the window's speed label counts them.
  std::printf("job    #%d: input %ju bytes, output %ju bytes in %d pieces, %.3f s (cpu %.3f s), %.1f MB/s, "
              "peak RSS +%ld kB over idle %ld kB%s, status \"%s\"\n",
              round, inputSize, run.output.bytes, run.output.pieces, run.seconds, run.cpuSeconds,
              static_cast<double>(run.output.bytes) / kMebibyte / run.seconds, run.peakIncreaseKb, run.idleKb,
              run.peakReset ? "" : " (peak not reset: clear_refs refused)", run.status.c_str());
}

void PrintReference(int round, const ReferenceRun& run) {
  std::printf("bzip2  #%d: output %ju bytes, %.3f s (cpu %.3f s), %.1f MB/s\n", round, run.bytes, run.seconds,
              run.cpuSeconds, static_cast<double>(run.bytes) / kMebibyte / run.seconds);
}

// Each cut drops one line feed, so the pieces hold the reference's bytes less one per cut.
bool OutputMatches(const JobRun& job, const ReferenceRun& reference) {
  // Having no pieces is a mismatch in itself and keeps pieces - 1 from going negative. The test is
  // on byte counts, not contents: three pieces of 998 bytes in all match a reference of 1000, as
  // two cuts dropped two line feeds.
  if (job.output.pieces == 0) return false;
  return job.output.bytes + static_cast<std::uintmax_t>(job.output.pieces - 1) == reference.bytes;
}

int Usage() {
  std::cerr << "usage: decompress_bench --make INPUT [MB]\n"
               "       decompress_bench INPUT OUTDIR [MAX_MB [REPEATS]]\n";
  return 2;
}

// A settings folder of its own, so the benchmark never touches the user's settings.
int Bench(const std::string& input, const fs::path& outDir, const std::string& maxSize, int repeats) {
  const std::uintmax_t inputSize = fs::file_size(input);
  // Declared before the window is created and destroyed after it is freed, so the window's whole
  // life falls within this folder.
  SettingsFileScope settings;
  TBzip010* window = nullptr;
  Application.CreateForm(window);
  window->Show();
  Application.ProcessMessages();

  JobRun bestJob;
  ReferenceRun bestReference;
  double bestJobCpu = 0, bestReferenceCpu = 0;
  long worstPeakKb = 0;
  bool matches = true;
  for (int round = 1; round <= repeats; ++round) {
    // Job and reference alternate within a round, so a slow spell of the machine tends to touch
    // both and not just one side of the ratio.
    const JobRun job = RunJob(*window, input, outDir, maxSize);
    PrintJob(round, job, inputSize);
    const ReferenceRun reference = RunReference(input, outDir);
    PrintReference(round, reference);
    matches = matches && OutputMatches(job, reference);
    // Memory is reported as the worst round, unlike the times, where the fastest round is the
    // least disturbed.
    worstPeakKb = std::max(worstPeakKb, job.peakIncreaseKb);
    // Round 1 has to be taken as it is, since the default of 0 seconds could never be beaten.
    if (round == 1 || job.seconds < bestJob.seconds) bestJob = job;
    if (round == 1 || reference.seconds < bestReference.seconds) bestReference = reference;
    // The lowest CPU time is tracked on its own and may come from another round than the fastest
    // wall time.
    bestJobCpu = round == 1 ? job.cpuSeconds : std::min(bestJobCpu, job.cpuSeconds);
    bestReferenceCpu = round == 1 ? reference.cpuSeconds : std::min(bestReferenceCpu, reference.cpuSeconds);
  }
  RemovePieces(outDir);
  fs::remove(outDir / "ref.out");
  window->Free();

  std::printf("best of %d on %ld cores: job %.3f s (%.1f MB/s), bzip2 -dc %.3f s (%.1f MB/s), ratio job/bzip2 %.3f; "
              "cpu job %.3f s, bzip2 %.3f s, ratio %.3f; job peak RSS increase at most %ld kB; output %s\n",
              repeats, sysconf(_SC_NPROCESSORS_ONLN), bestJob.seconds,
              static_cast<double>(bestJob.output.bytes) / kMebibyte / bestJob.seconds, bestReference.seconds,
              static_cast<double>(bestReference.bytes) / kMebibyte / bestReference.seconds,
              bestJob.seconds / bestReference.seconds, bestJobCpu, bestReferenceCpu, bestJobCpu / bestReferenceCpu,
              worstPeakKb, matches ? "matches bzip2" : "DIFFERS from bzip2");
  // A mismatch in any round gives exit code 1, so a fast but wrong job does not pass; Usage gives
  // 2.
  return matches ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return RunDriver(argc, argv, "decompress_bench", [](const std::vector<std::string>& args) {
    // Parsed here rather than by RunMakeOrTime, because timing also needs OUTDIR and takes a
    // MAX_MB.
    if (!args.empty() && args[0] == "--make") {
      if (args.size() < 2 || args.size() > 3) return Usage();
      MakeInput(args[1], args.size() == 3 ? std::stoul(args[2]) : 120);
      return 0;
    }
    if (args.size() < 2 || args.size() > 4) return Usage();
    const int repeats = args.size() == 4 ? std::stoi(args[3]) : 3;
    if (repeats < 1) return Usage();
    // MAX_MB stays text because it is entered into the window's size field as a user would type
    // it. REPEATS can only be given after it.
    return Bench(args[0], args[1], args.size() >= 3 ? args[2] : "100", repeats);
  });
}
