// Text store timings: indexing a large text in memory and in its file, appending lines, and one
// insert before the first line (the whole text moves). Usage: text_store_bench [megabytes]
#include "store/xoStr31.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string TextOf(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 100);
  for (std::size_t i = 0; text.size() < bytes; ++i)
    text += "line " + std::to_string(i) + " with some words of text in it\r\n";
  return text;
}

void Report(const char* what, double seconds, std::size_t bytes) {
  std::printf("%-34s %8.3f s  %8.1f MB/s\n", what, seconds, bytes / 1e6 / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::string text = TextOf(megabytes << 20);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pelmora-store-bench";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "text.txt").string();
  std::ofstream(path, std::ios::binary) << text;

  {
    THdStrings store;
    auto start = std::chrono::steady_clock::now();
    store.SetTextBuffer(text);
    Report("memory: whole text, one scan", SecondsSince(start), text.size());
    std::printf("  %d lines\n", store.Count());
    start = std::chrono::steady_clock::now();
    store.Insert(0, "a new first line");
    Report("memory: insert before line 0", SecondsSince(start), text.size());
  }
  {
    THdStrings store;
    store.SetPath(0, path);
    store.SetStorage(2);
    store.nUsed = static_cast<std::int32_t>(text.size());
    const auto start = std::chrono::steady_clock::now();
    store.BuildIndex(-1);
    Report("file: index scan", SecondsSince(start), text.size());
  }
  {
    THdStrings store;
    const std::string line = "an appended line of some length, like a log line";
    const int count = 2000000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) store.Add(line);
    Report("memory: Add of 2 000 000 lines", SecondsSince(start), static_cast<std::size_t>(count) * (line.size() + 2));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
