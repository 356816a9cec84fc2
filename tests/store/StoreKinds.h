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

// A store switched to `kind`: its text file is dir/text.txt, its temporary folder dir.
inline std::unique_ptr<THdStrings> StoreOfKind(int kind, const TempDir& dir) {
  auto store = std::make_unique<THdStrings>();
  store->SetPath(0, dir.File("text.txt"));
  store->SetPath(1, dir.Path() + "/");
  store->SetStorage(kind);
  return store;
}

constexpr int kKinds[] = {0, 1, 2};
