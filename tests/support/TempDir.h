// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <string>
#include <vector>

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to File(name) and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The whole content of File(name); empty when it cannot be read.
  std::string Read(const std::string& name) const;

private:
  std::string path_;
};

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
