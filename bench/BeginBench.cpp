// Times the Begin search of the main window (the Decomp button with Begin set, run on the real
// window) over a long stretch without block signatures: the walk from the end of a file back to
// the one signature at its start. Not a test: run it by hand on a large input.
//
//   begin_bench --make INPUT [MB]   writes MB (default 1024) MB of random bytes holding one block
//                                   signature, at byte 4 after a stream header
//   begin_bench INPUT [REPEATS]     times the walk REPEATS (default 3) times from the page cache and
//                                   as many from the disk (the file's pages dropped before each
//                                   round); reports the best of each
#include "app/Bzip10.h"
#include "bench/BenchSupport.h"
#include "platform/os/Machine.h"
#include "platform/ui/Forms.h"
#include "tests/support/SettingsFileScope.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kSignature[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
constexpr std::size_t kBlock = 1 << 20;

// ---- the input ----

// Random bytes stand for compressed data: the signature's first byte comes once in 256. A chance
// signature inside a block is broken up; one across two blocks would show as a wrong answer.
void MakeInput(const std::string& path, std::size_t megabytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  std::mt19937_64 random(20241229);
  std::vector<std::uint64_t> words(kBlock / sizeof(std::uint64_t));
  for (std::size_t block = 0; block < megabytes; ++block) {
    for (std::uint64_t& word : words) word = random();
    char* bytes = reinterpret_cast<char*>(words.data());
    for (char* at = bytes; (at = static_cast<char*>(memmem(at, kBlock - (at - bytes), kSignature, 6)));) *at = 'x';
    if (block == 0) {
      std::memcpy(bytes, "BZh9", 4);
      std::memcpy(bytes + 4, kSignature, 6);
    }
    out.write(bytes, static_cast<std::streamsize>(kBlock));
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  std::cout << path << ": " << fs::file_size(path) << " bytes\n";
}

// ---- the page cache ----

void WarmPageCache(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(kBlock);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {}
}

// Asks the kernel to drop the file's clean pages; the share still resident tells whether it did.
void DropPageCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// The share of the file's pages in the page cache, 0 to 1.
double ResidentShare(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const auto size = static_cast<std::size_t>(fs::file_size(path));
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) throw std::runtime_error("cannot map " + path);
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  const bool known = ::mincore(map, size, resident.data()) == 0;
  ::munmap(map, size);
  if (!known) return -1;
  const auto in = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
  return static_cast<double>(in) / static_cast<double>(resident.size());
}

// ---- measuring ----

// Answers the search's box with OK and keeps its text: nobody waits at a benchmark.
class AnsweringMachine : public MachineWrapper {
public:
  AnsweringMachine() : MachineWrapper(DefaultMachine()), scope_(*this) {}
  int ShowMessageBox(const std::string& text, const std::string&, unsigned) override {
    lastBox = text;
    return 1;
  }
  std::string lastBox;

private:
  ScopedMachine scope_;
};

struct WalkRun {
  double seconds = 0;
  std::string answer, status;
};

WalkRun RunWalk(TBzip010& window, AnsweringMachine& machine, const std::string& input) {
  window.ciFil->SetText(input);
  window.coFil->SetText((fs::temp_directory_path() / "begin_bench.txt").string());
  window.eBeg->SetText(std::to_string(fs::file_size(input)));
  window.eSiz->SetText("");
  Application.ProcessMessages();
  machine.lastBox.clear();
  const auto start = std::chrono::steady_clock::now();
  window.ExecCmd(1);
  WalkRun run;
  run.seconds = Seconds(start);
  run.answer = machine.lastBox;
  run.status = window.lInfo->Caption();
  return run;
}

double MegabytesPerSecond(std::uintmax_t bytes, double seconds) {
  return static_cast<double>(bytes) / kMebibyte / seconds;
}

int Bench(const std::string& input, int repeats) {
  const std::uintmax_t size = fs::file_size(input);
  SettingsFileScope settings;
  AnsweringMachine machine;
  Application.CreateForm(gBzip010);
  gBzip010->Show();
  Application.ProcessMessages();

  bool right = true;
  double best[2] = {0, 0};
  for (const bool fromDisk : {false, true}) {
    for (int round = 1; round <= repeats; ++round) {
      if (fromDisk) DropPageCache(input);
      else WarmPageCache(input);
      const double resident = ResidentShare(input);
      const WalkRun run = RunWalk(*gBzip010, machine, input);
      right = right && run.answer == "Found from position " + FormatNumber(NumberPattern, 4);
      std::printf("%s #%d: %.3f s, %.1f MB/s, pages resident before %.0f %%, answer \"%s\", status \"%s\"\n",
                  fromDisk ? "disk " : "cache", round, run.seconds, MegabytesPerSecond(size, run.seconds),
                  resident * 100, run.answer.c_str(), run.status.c_str());
      double& b = best[fromDisk];
      b = round == 1 ? run.seconds : std::min(b, run.seconds);
    }
  }
  Application.DestroyForms();
  std::printf("best of %d, %ju bytes: page cache %.3f s (%.1f MB/s), disk %.3f s (%.1f MB/s); answer %s\n", repeats,
              size, best[0], MegabytesPerSecond(size, best[0]), best[1], MegabytesPerSecond(size, best[1]),
              right ? "right" : "WRONG");
  return right ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return RunMakeOrTime(argc, argv, "begin_bench", 1024, MakeInput, Bench); }
