// Text store timings: indexing a large text in memory and in its file, appending lines, and one
// insert before the first line (the whole text moves). Usage: text_store_bench [megabytes]
#include "bench/BenchSupport.h"
#include "store/xoStr31.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  // A first argument that is not a number parses to 0, so the run then asks for a text of 0 bytes.
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::string text = NumberedLines(megabytes << 20, "line ", " with some words of text in it");
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pelmora-store-bench";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "text.txt").string();
  // The unnamed stream is closed at the end of this statement, so the file is complete before it
  // is read. Binary mode keeps its size equal to text.size().
  std::ofstream(path, std::ios::binary) << text;

  {
    THdStrings store;
    auto start = std::chrono::steady_clock::now();
    store.SetTextBuffer(text);
    ReportStep("memory: whole text, one scan", Seconds(start), text.size());
    std::printf("  %d lines\n", store.Count());
    // Restarting the clock keeps the scan and the printing out of the insert's time.
    start = std::chrono::steady_clock::now();
    store.Insert(0, "a new first line");
    ReportStep("memory: insert before line 0", Seconds(start), text.size());
  }
  {
    THdStrings store;
    store.SetPath(0, path);
    store.SetStorage(2);
    // The length is set by hand before the index scan. It has to fit 32 signed bits, so the
    // argument must stay below 2048.
    store.nUsed = static_cast<std::int32_t>(text.size());
    const auto start = std::chrono::steady_clock::now();
    store.BuildIndex(-1);
    ReportStep("file: index scan", Seconds(start), text.size());
  }
  {
    THdStrings store;
    const std::string line = "an appended line of some length, like a log line";
    const int count = 2000000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) store.Add(line);
    // Two bytes per line are counted on top of its text: 48 + 2 = 50, so 100,000,000 bytes in all.
    ReportStep("memory: Add of 2 000 000 lines", Seconds(start), static_cast<std::size_t>(count) * (line.size() + 2));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
