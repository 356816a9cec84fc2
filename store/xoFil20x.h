// The volume configuration of the program family and its file-type catalogue. The start-up reads the
// record from the file that the base settings file names and builds the catalogue; the shutdown
// adds what those two files lack and frees the catalogue. Nothing else in the program uses either.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "store/xoStr31.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct recVsSys {
  std::string WinDif;
  std::string SystemPath;
  std::string Spare1;
  std::string Extensions;
  std::string Programs;
  std::string Icons16;
  std::string Icons32;
  std::string TvdExt;  // never stored
  std::string TvtExt;  // never stored
  std::string HdBase;
  std::string PcBase;
  std::string SdBase;
  std::string CdBase;
  std::string OsBase;
  std::string Floppy;
  std::string BackUp;
  std::string ExcludeFromTotals;  // a head key
  struct {
    std::int32_t Days = 0;
    std::uint8_t Hours = 0;
    std::uint8_t Minutes = 0;
  } DaysToGo;
  std::string Spare2;
};

// Plain records of the catalogue's tables; nothing in this program fills or reads them.
struct recW32Item {
  std::uint8_t Data[147] = {};
};
struct recW32PgmA {
  std::uint8_t Data[53] = {};
  std::string Name;
};

// The file-type catalogue. In this program it is built once, holds no data and owns every object in
// its fields; building it either completes or frees what it had built and throws.
class TW32Ext : public TPersistent {
public:
  TW32Ext();
  ~TW32Ext() override;
  TW32Ext(const TW32Ext&) = delete;
  TW32Ext& operator=(const TW32Ext&) = delete;

  // The registration of a category by its letter; it keeps nothing and gives -1.
  std::int32_t AddCategory(const std::string& letter, const std::string& name, std::int32_t value);
  // The fifteen built-in categories.
  void RegisterCategories();

  std::string sText1;
  std::unique_ptr<THdStrings> oList1;
  std::string sText2;
  std::unique_ptr<THdStrings> oList2;
  std::unique_ptr<TBitmap> oBitmap1;
  std::unique_ptr<TBitmap> oBitmap2;
  std::unique_ptr<TBitmap> oBitmap3;
  std::unique_ptr<TBitmap> oBitmap4;
  std::unique_ptr<TImageList> oImages16;
  std::unique_ptr<TImageList> oImages32;
  std::unique_ptr<TObject> oOwned1;
  std::unique_ptr<TObject> oOwned2;
  std::string sText3;
  std::string sText4;
  std::int32_t nValue1 = 0;
  std::int32_t nValue2 = 0;
  std::vector<recW32Item> aItems;
  std::vector<recW32PgmA> aPgms;
  std::vector<std::string> aNames;

private:
  void Build();
  // Frees the owned objects that are present, in their fixed order.
  void FreeOwned();
};

extern recVsSys VsSys;                     // empty until the start-up fills it
extern std::unique_ptr<TW32Ext> W32Ext;    // none outside start-up to shutdown, or when it could not be built
extern std::array<std::uint8_t, 24> ColumnTable;  // set at start-up; nothing reads it

// Sets VsPath and VsBase from section Vols of BaseFile, fills vsSys from the volume configuration
// file (defaults for what is missing, unreadable or does not convert), sets ColumnTable and builds
// W32Ext. Never throws for a file or its values.
void LoadVsSys(recVsSys& vsSys);
// Adds to the volume configuration file, then to BaseFile, the keys that each lacks, with the
// values of vsSys, VsPath and VsBase; a stored value is never replaced, a missing file is created
// with every key, and a file that is there but does not load whole is left alone. A file that cannot
// be written stays as it was; nothing is reported.
void SaveVsSys(const recVsSys& vsSys);

void xoFil20xInitialization();
void xoFil20xFinalization();
