#include "store/xoFil20x.h"

#include "platform/rtl/Streams.h"
#include "system/Helpers.h"
#include "system/IniText.h"
#include "system/xtSys30.h"

#include <algorithm>

recVsSys VsSys;
std::unique_ptr<TW32Ext> W32Ext;
std::array<std::uint8_t, 24> ColumnTable{};

namespace {

constexpr std::array<std::uint8_t, 24> kColumnValues = {1,  3,  4,  6,  34, 44, 54, 10, 15, 18, 21, 24,
                                                        27, 30, 60, 65, 68, 71, 74, 77, 80, 84, 99, 104};

constexpr const char* kVols = "Vols";
constexpr const char* kHead = "";
constexpr const char* kDefaultVsPath = "/xdDisk/";
constexpr const char* kDefaultVsBase = "xdVols.Ini";

struct Category {
  const char* letter;
  const char* name;
};
// "W" comes before "V".
constexpr Category kCategories[] = {
    {"B", "Basic"},   {"C", "Compose"}, {"D", "Dart"},       {"G", "Graphic"}, {"I", "Image"},
    {"M", "Movie"},   {"P", "Program"}, {"R", "Programming"}, {"S", "Sound"},   {"T", "Text"},
    {"W", "Web"},     {"V", "FileSystem"}, {"X", "Backup"},  {"Y", "Install"}, {"Z", "System"},
};

std::string VolumeFile() { return JoinedPath(VsPath, VsBase); }

recVsSys DefaultVsSys(const std::string& vsPath) {
  recVsSys vs;
  vs.SystemPath = "zzSys/";
  vs.Extensions = "xdExt.Ini";
  vs.Programs = "xdPgm.Ini";
  vs.Icons16 = "xdIcons16.Bmp";
  vs.Icons32 = "xdIcons32.Bmp";
  vs.TvdExt = ".Tvd";
  vs.TvtExt = ".Tvt";
  vs.HdBase = "HdBase/";
  vs.PcBase = "PcBase/";
  vs.SdBase = "SdBase/";
  vs.CdBase = "CdBase/";
  vs.OsBase = "OSBase/";
  vs.Floppy = "/xdFloppy/";
  vs.BackUp = JoinedPath(vsPath, "xxBack/");
  vs.ExcludeFromTotals = "thumbs.db;zzTmb.*";
  vs.DaysToGo.Minutes = 10;
  return vs;
}

// Every stored key of the record with its section, in the order the exit adds them.
template <class Record, class Visit>
void ForEachVolumeKey(Record& vs, Visit&& visit) {
  visit(kVols, "SystemPath", vs.SystemPath);
  visit(kVols, "Extensions", vs.Extensions);
  visit(kVols, "Programs", vs.Programs);
  visit(kVols, "Icons16", vs.Icons16);
  visit(kVols, "Icons32", vs.Icons32);
  visit(kVols, "HdBase", vs.HdBase);
  visit(kVols, "PcBase", vs.PcBase);
  visit(kVols, "SdBase", vs.SdBase);
  visit(kVols, "CdBase", vs.CdBase);
  visit(kVols, "OsBase", vs.OsBase);
  visit(kVols, "Floppy", vs.Floppy);
  visit(kVols, "BackUp", vs.BackUp);
  visit(kVols, "DaysToGo.Days", vs.DaysToGo.Days);
  visit(kVols, "DaysToGo.Hours", vs.DaysToGo.Hours);
  visit(kVols, "DaysToGo.Minutes", vs.DaysToGo.Minutes);
  visit(kHead, "ExcludeFromTotals", vs.ExcludeFromTotals);
  visit(kVols, "WinDif", vs.WinDif);
}

// The first occurrence of the key, or `fallback` when it is missing or does not convert.
std::string ReadSetting(const TStrings& list, const char* section, const char* key, const std::string& fallback) {
  return IniReadValue(&list, section, key, Variant(fallback), -1, 0, 0).AsString();
}
std::int32_t ReadSetting(const TStrings& list, const char* section, const char* key, std::int32_t fallback) {
  try {
    return static_cast<std::int32_t>(IniReadValue(&list, section, key, Variant(fallback), -1, 0, 0).AsInt());
  } catch (const EConvertError&) {
    return fallback;
  }
}
// A byte keeps the low 8 bits of the number read.
std::uint8_t ReadSetting(const TStrings& list, const char* section, const char* key, std::uint8_t fallback) {
  return static_cast<std::uint8_t>(ReadSetting(list, section, key, std::int32_t{fallback}));
}

Variant SettingValue(const std::string& value) { return Variant(value); }
Variant SettingValue(std::int32_t value) { return Variant(value); }
Variant SettingValue(std::uint8_t value) { return Variant(std::int32_t{value}); }

bool HasKey(const TStrings& list, const char* section, const char* key) {
  std::int32_t sectStart = 0, sectEnd = 0, sepPos = 0;
  return IniFindKey(&list, section, key, 0, sectStart, sectEnd, sepPos, 0) >= 0;
}

// Adds the key with its value unless the list has it; true when it was added.
template <class Value>
bool AddMissingKey(TStrings& list, const char* section, const char* key, const Value& value) {
  if (HasKey(list, section, key)) return false;
  IniWriteValue(&list, section, key, SettingValue(value), 0, 0);
  return true;
}

enum class FileLoad {
  Absent,      // missing, empty or a folder: nothing to load
  Whole,       // every byte but the line breaks is in the lines
  Partial,     // the lines stop short of the file's end
  Unreadable,  // it could not be opened or read to its end
};

bool ReadFileBytes(const std::string& fileName, std::string& bytes) {
  try {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    char buffer[65536];
    for (;;) {
      const std::int32_t n = stream.Read(buffer, sizeof buffer);
      if (stream.ReadError() != 0) return false;
      if (n <= 0) return true;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  } catch (const EFOpenError&) {
    return false;
  }
}

std::size_t LineBytes(const TStrings& list) {
  std::size_t bytes = 0;
  for (int i = 0; i < list.Count(); ++i) bytes += list.Get(i).size();
  return bytes;
}

// The settings file's lines, as the string list's load takes them.
FileLoad LoadSettingsFile(TStringList& list, const std::string& fileName) {
  list.Clear();
  if (!VarFileExists(Variant(fileName), 1)) return FileLoad::Absent;
  std::string bytes;
  if (!ReadFileBytes(fileName, bytes)) return FileLoad::Unreadable;
  list.SetTextStr(bytes);
  const auto lineBreaks = std::count_if(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
  return LineBytes(list) + static_cast<std::size_t>(lineBreaks) == bytes.size() ? FileLoad::Whole : FileLoad::Partial;
}

// Lets addKeys add what the file lacks and saves the file when it did. A file that is there but does
// not load whole is not rewritten, so nothing of it is lost; a failed save leaves the file as it was.
template <class AddKeys>
void AddMissingKeys(const std::string& fileName, AddKeys&& addKeys) {
  TStringList list;
  const FileLoad load = LoadSettingsFile(list, fileName);
  if (load == FileLoad::Partial || load == FileLoad::Unreadable) return;
  if (!addKeys(list)) return;
  try {
    list.SaveToFile(fileName);
  } catch (const EFCreateError&) {
    // The folder is missing, the file read-only or a folder: the exit goes on without it.
  }
}

}  // namespace

// ---- the catalogue ------------------------------------------------------------------------------

TW32Ext::TW32Ext() {
  try {
    Build();
  } catch (...) {
    FreeOwned();
    throw;
  }
}

TW32Ext::~TW32Ext() { FreeOwned(); }

void TW32Ext::Build() {
  RegisterCategories();
  nValue1 = -1;
  nValue2 = -1;
  oList1 = std::make_unique<THdStrings>();
  oList1->SetStorageOption(0, skTextFile);
  oList2 = std::make_unique<THdStrings>();
  oList2->SetStorageOption(0, skTextFile);
  oBitmap1 = std::make_unique<TBitmap>();
  oBitmap2 = std::make_unique<TBitmap>();
  oBitmap3 = std::make_unique<TBitmap>();
  oBitmap4 = std::make_unique<TBitmap>();
  oImages16 = TImageList::CreateSize(16, 16);
  oImages16->SetMasked(true);
  oImages32 = TImageList::CreateSize(32, 32);
  oImages32->SetMasked(true);
}

void TW32Ext::FreeOwned() {
  oImages16.reset();
  oImages32.reset();
  oOwned1.reset();
  oOwned2.reset();
  oBitmap1.reset();
  oBitmap2.reset();
  oBitmap3.reset();
  oBitmap4.reset();
  oList1.reset();
  oList2.reset();
}

std::int32_t TW32Ext::AddCategory(const std::string& /*letter*/, const std::string& /*name*/, std::int32_t /*value*/) {
  return -1;
}

void TW32Ext::RegisterCategories() {
  for (const Category& category : kCategories) AddCategory(category.letter, category.name, -1);
}

// ---- the volume configuration -------------------------------------------------------------------

void LoadVsSys(recVsSys& vsSys) {
  ColumnTable = kColumnValues;
  TStringList list;
  LoadSettingsFile(list, BaseFile);
  VsPath = ReadSetting(list, kVols, "VsPath", std::string(kDefaultVsPath));
  VsBase = ReadSetting(list, kVols, "VsBase", std::string(kDefaultVsBase));

  LoadSettingsFile(list, VolumeFile());
  vsSys = DefaultVsSys(VsPath);
  ForEachVolumeKey(vsSys, [&list](const char* section, const char* key, auto& field) {
    field = ReadSetting(list, section, key, field);
  });

  try {
    W32Ext = std::make_unique<TW32Ext>();
  } catch (const std::exception&) {
    W32Ext.reset();  // the program runs without it
  }
}

void SaveVsSys(const recVsSys& vsSys) {
  AddMissingKeys(VolumeFile(), [&vsSys](TStrings& list) {
    bool added = false;
    ForEachVolumeKey(vsSys, [&](const char* section, const char* key, const auto& field) {
      added = AddMissingKey(list, section, key, field) || added;
    });
    return added;
  });
  AddMissingKeys(BaseFile, [](TStrings& list) {
    const bool addedPath = AddMissingKey(list, kVols, "VsPath", VsPath);
    const bool addedBase = AddMissingKey(list, kVols, "VsBase", VsBase);
    return addedPath || addedBase;
  });
}

void xoFil20xInitialization() { LoadVsSys(VsSys); }

void xoFil20xFinalization() {
  SaveVsSys(VsSys);
  W32Ext.reset();
  VsSys = recVsSys{};
}
