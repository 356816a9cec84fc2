// Attaching a large text file with and without its line-index cache, writing the cache, and saving
// the text. Usage: index_cache_bench [megabytes]
#include "bench/BenchSupport.h"
#include "store/xoStr31.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// One attach of the file in the storage kind; the cache, when present and current, stands in for
// the index scan.
void TimeOpen(const char* what, int kind, const std::string& path, std::size_t bytes) {
  THdStrings store;
  store.SetStorageOption(0, kind);
  const auto start = Clock::now();
  const bool opened = store.OpenFile(path, false);
  ReportStep(what, Seconds(start), bytes);
  if (!opened) std::printf("  the open failed\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::string text = NumberedLines(megabytes << 20, "record ", ";some;fields;of;a;list");
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pelmora-cache-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "list.txt").string();
  std::ofstream(path, std::ios::binary) << text;

  TimeOpen("memory: open, index scan", 0, path, text.size());
  TimeOpen("file: open, index scan", 2, path, text.size());
  {
    THdStrings store;
    store.OpenFile(path, false);
    std::printf("  %d lines, cache of %.1f MB\n", store.Count(), (10.0 + 14.0 * store.Count()) / 1e6);
    const auto start = Clock::now();
    store.SaveIndex(false);
    ReportStep("SaveIndex: write the cache", Seconds(start), text.size());
  }
  TimeOpen("memory: open through the cache", 0, path, text.size());
  TimeOpen("file: open through the cache", 2, path, text.size());
  {
    THdStrings store;
    store.OpenFile(path, false);
    const auto start = Clock::now();
    store.SaveFile((folder / "copy.txt").string());
    ReportStep("memory: SaveFile to a new file", Seconds(start), text.size());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
