// Times the main window's split search (the Splits button, run on the real window) against a grep
// for the block signature over the same file, and checks that both list the same positions. Not a
// test: run it by hand on a large input whose pages are in the cache.
//
//   split_bench --make INPUT [MB]   writes at least MB (default 520) MB of concatenated bzip2
//                                   streams of about 40 kB of text each, blocks of 100 kB
//   split_bench INPUT [REPEATS]     times both REPEATS (default 3) times, reports the best of each
#include "app/Bzip10.h"
#include "bench/BenchSupport.h"
#include "app/xgDbg11.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "system/xtSys30.h"
#include "tests/support/Bzip2Data.h"
#include "tests/support/SettingsFileScope.h"


#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kGrepPattern = "\\x31\\x41\\x59\\x26\\x53\\x59";

// ---- the input ----

// Words of random syllables and numbers: text that compresses to about a third.
std::string RandomText(std::uint64_t seed) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "zi", "qua",
                                           "bre", "dor", "fin", "gul", "han", "jex", "pol", "wyn"};
  std::mt19937_64 random(seed);
  const std::size_t size = 20000 + random() % 40000;
  std::string text;
  text.reserve(size + 64);
  while (text.size() < size) {
    if (random() % 7 == 0) text += std::to_string(random() % 1000000);
    else
      for (std::uint64_t n = 1 + random() % 3; n > 0; --n) text += kSyllables[random() % std::size(kSyllables)];
    text += random() % 11 == 0 ? '\n' : ' ';
  }
  return text;
}

// Streams are compressed in batches on every core and written in order.
void MakeInput(const std::string& path, std::size_t megabytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::uint64_t streams = 0, bytes = 0;
  while (bytes < megabytes * 1024 * 1024) {
    std::vector<std::string> batch(cores * 64);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < cores; ++i)
      workers.emplace_back([&] {
        for (std::size_t k; (k = next++) < batch.size();) batch[k] = Bzip2(RandomText(streams + k), 1);
      });
    for (std::thread& worker : workers) worker.join();
    for (const std::string& stream : batch) {
      out << stream;
      bytes += stream.size();
    }
    streams += batch.size();
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  std::cout << path << ": " << fs::file_size(path) << " bytes, " << streams << " streams\n";
}

// ---- measuring ----

// Reads the whole file once, so that every timed run finds it in the page cache.
void WarmPageCache(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {}
}

struct SearchRun {
  double seconds = 0;
  std::vector<std::string> lines;  // the log after the name line
};

SearchRun RunSplits(TBzip010& window, const std::string& input) {
  window.ciFil->SetText(input);
  Application.ProcessMessages();
  const auto start = std::chrono::steady_clock::now();
  window.ExecCmd(2);
  if (!gDbg011) throw std::runtime_error("the search left no log window");
  gDbg011->eLog->FlushLines();  // the time until every line stands in the view
  SearchRun run;
  run.seconds = Seconds(start);
  TStrings& log = gDbg011->eLog->Lines();
  for (int i = 1; i < log.Count(); ++i) run.lines.push_back(log.Strings(i));
  return run;
}

// `LC_ALL=C grep -obUaP PATTERN INPUT` with its output on outputFd; the wall time from start to exit.
double RunGrep(const std::string& input, int outputFd) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (dup2(outputFd, STDOUT_FILENO) < 0) _exit(126);
    setenv("LC_ALL", "C", 1);
    execlp("grep", "grep", "-obUaP", kGrepPattern, input.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
    throw std::runtime_error("grep failed");
  return Seconds(start);
}

// Grep's output to /dev/null, as a shell's "> /dev/null" gives it.
double RunGrepToNull(const std::string& input) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) throw std::runtime_error("cannot open /dev/null");
  const double seconds = RunGrep(input, null);
  ::close(null);
  return seconds;
}

// Grep's output through a pipe that this process reads: grep cannot tell that nobody needs its
// lines. Returns the positions as the log lists them.
SearchRun RunGrepToPipe(const std::string& input) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  SearchRun run;
  std::string text;
  std::thread reader([&] {
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  });
  try {
    run.seconds = RunGrep(input, ends[1]);
  } catch (...) {
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    throw;
  }
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    run.lines.push_back(" " + text.substr(at, text.find(':', at) - at));
  return run;
}

double MegabytesPerSecond(std::uintmax_t bytes, double seconds) { return static_cast<double>(bytes) / kMebibyte / seconds; }

// A settings folder of its own, so the benchmark never touches the user's settings.
int Bench(const std::string& input, int repeats) {
  const std::uintmax_t size = fs::file_size(input);
  SettingsFileScope settings;
  Application.CreateForm(gBzip010);
  gBzip010->Show();
  Application.ProcessMessages();
  WarmPageCache(input);

  double bestSplits = 0, bestPipe = 0, bestNull = 0;
  bool same = true;
  std::size_t hits = 0;
  for (int round = 1; round <= repeats; ++round) {
    const SearchRun splits = RunSplits(*gBzip010, input);
    const SearchRun grep = RunGrepToPipe(input);
    const double null = RunGrepToNull(input);
    hits = splits.lines.size();
    same = same && splits.lines == grep.lines;
    std::printf("#%d: splits %zu hits %.3f s %.1f MB/s | grep to a pipe %zu hits %.3f s %.1f MB/s | "
                "grep > /dev/null %.3f s\n",
                round, splits.lines.size(), splits.seconds, MegabytesPerSecond(size, splits.seconds),
                grep.lines.size(), grep.seconds, MegabytesPerSecond(size, grep.seconds), null);
    bestSplits = round == 1 ? splits.seconds : std::min(bestSplits, splits.seconds);
    bestPipe = round == 1 ? grep.seconds : std::min(bestPipe, grep.seconds);
    bestNull = round == 1 ? null : std::min(bestNull, null);
  }
  Application.DestroyForms();

  std::printf("best of %d on %ld cores, %ju bytes, %zu hits: splits %.3f s (%.1f MB/s); grep to a pipe %.3f s "
              "(%.1f MB/s), ratio splits/grep %.3f; grep > /dev/null %.3f s (%.1f MB/s), ratio %.3f; "
              "positions %s\n",
              repeats, sysconf(_SC_NPROCESSORS_ONLN), size, hits, bestSplits, MegabytesPerSecond(size, bestSplits),
              bestPipe, MegabytesPerSecond(size, bestPipe), bestSplits / bestPipe, bestNull,
              MegabytesPerSecond(size, bestNull), bestSplits / bestNull, same ? "match grep" : "DIFFER from grep");
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return RunMakeOrTime(argc, argv, "split_bench", 520, MakeInput, Bench); }
