// Text stores of each storage kind on real files in a temporary folder, for the store's tests.
#pragma once

#include "store/xoStr31.h"
#include "tests/support/LinesOf.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// The bytes the store holds as text.
inline std::string StoredText(const THdStrings& store) {
  if (!store.oStore || store.nUsed == 0) return std::string();
  std::string text(static_cast<std::size_t>(store.nUsed), '\0');
  store.oStore->SetPosition(0);
  text.resize(static_cast<std::size_t>(std::max(store.oStore->Read(text.data(), store.nUsed), 0)));
  return text;
}

// A store switched to `kind`, its temporary folder dir. With a file name its text file is dir/fileName
// and the store is made at once; without one the store is made by the first edit or attach.
inline std::unique_ptr<THdStrings> StoreOfKind(int kind, const TempDir& dir, const std::string& fileName = "text.txt") {
  auto store = std::make_unique<THdStrings>();
  store->SetPath(1, dir.Path() + "/");
  if (fileName.empty()) {
    store->SetStorageOption(0, kind);
    return store;
  }
  store->SetPath(0, dir.File(fileName));
  store->SetStorage(kind);
  return store;
}

// The lines as the store writes them, each ended by CR LF.
inline std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// `count` distinct lines "line <i> " padded to `width` bytes with a letter of the line's own.
inline Lines Numbered(int count, std::size_t width) {
  Lines lines;
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(std::max(width, line.size()), static_cast<char>('a' + i % 26));
    lines.push_back(line);
  }
  return lines;
}

constexpr int kKinds[] = {skMemory, skTempFile, skTextFile};
