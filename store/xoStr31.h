// The text store: a string list whose lines are not separate strings but one run of raw bytes in a
// store stream (memory, a temporary file, or the text file itself) with an index of where each line
// ends. Built for large texts: a line becomes a string only when it is read.
//
// Only CR LF ends a line; a lone CR or LF is text, and a last line may lack its terminator. Offsets
// and counts are 32-bit: an edit that would pass 2147483647 bytes or lines is refused. Failures never
// throw out of the store: a failed transfer sets bError, a failed edit changes nothing.
#pragma once

#include "platform/os/WinApi.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The modes every file of the store is opened in: shared read, update (others may read), create.
constexpr std::uint16_t fmStoreSharedRead = fmOpenRead | fmShareDenyNone;         // 0x40
constexpr std::uint16_t fmStoreUpdate = fmOpenReadWrite | fmShareDenyWrite;       // 0x22
constexpr std::uint16_t fmStoreCreate = fmCreate;                                 // 0xFFFF

// One line of the index. In memory Obj is a full pointer; the index cache file keeps the packed
// 14-byte form with a 32-bit Obj.
struct recLine {
  std::int32_t EndPos = 0;  // just after the line's terminator, or its last byte when it has none
  std::uint8_t Flags = 0;   // bit 0: no terminator
  std::uint8_t Reserved1 = 0;
  std::uint16_t Reserved2 = 0;
  std::uint16_t Reserved3 = 0;
  TObject* Obj = nullptr;
};
constexpr std::uint8_t lfNoTerminator = 1;

struct recSortIdx {
  std::int32_t LineIndex = 0;
  std::int32_t SampleIndex = 0;
  std::int32_t InsertPos = 0;
};

class THdStrings : public TStrings {
public:
  THdStrings();
  ~THdStrings() override;
  THdStrings(const THdStrings&) = delete;
  THdStrings& operator=(const THdStrings&) = delete;

  // ---- the platform list's operations
  // The line's bytes without its terminator, NUL bytes included; empty out of range.
  std::string Get(int index) const override;
  // The index's length minus one: the highest allocated record.
  int GetCapacity() const override;
  int GetCount() const override;
  TObject* GetObject(int index) const override;
  // Replaces a line's text; a failed or refused replace changes nothing and sets bError.
  void Put(int index, const std::string& s) override;
  void PutObject(int index, TObject* object) override;
  void SetCapacity(int capacity) override;
  int Add(const std::string& s) override;
  int AddObject(const std::string& s, TObject* object) override;
  // Kinds 0 and 1: no lines, no text. Kind 2 keeps the text and the lines.
  void Clear() override;
  // A failed or refused delete changes nothing and sets bError.
  void Delete(int index) override;
  void Insert(int index, const std::string& s) override;

  // ---- the store's own operations
  virtual void Reserved1();
  // Clear, then the text appended as raw bytes (in kind 2 after the text that Clear kept).
  virtual void SetTextBuffer(const std::string& text);
  // Kinds 0, 1: the option flags; 10 to 14: the compare flags in nCompareFlags.
  virtual bool GetOption(int kind) const;
  virtual void SetOption(int kind, bool value);
  virtual void Reserved2();
  // Kind 0: the storage kind (through SetStorage); kind 1: nPreExtend.
  virtual void SetStorageOption(int kind, int value);
  // Kinds 0, 1, 2: sFileName, sTempPath, sTempFile.
  virtual std::string GetPath(int kind) const;
  virtual void SetPath(int kind, const std::string& path);
  virtual void DoEndUpdate();
  virtual void DoBeginUpdate();
  // Inserts a line before index, or appends it when index is out of range; the index used, or -1
  // when the line could not be stored (nothing changed then).
  virtual int InsertItem(int index, const std::string& s, TObject* object);
  // Cuts the store to the text.
  virtual void TruncateStream();
  // Appends raw bytes and indexes them; a last line without terminator is continued. Always -1.
  virtual int AppendBuffer(const char* buffer, std::int32_t count, std::int32_t unused);
  virtual void Reserved3();
  virtual void Reserved4();

  // Moves the text behind line index by delta bytes and corrects the lines' ends: whole, or not at
  // all (false). A move beyond the shift buffer's share of free memory is refused with a message.
  bool ShiftTail(std::int32_t index, std::int32_t delta);
  // Rebuilds the index from the store: lines 0 to fromIndex stay when fromIndex is 1 or more,
  // otherwise the whole index. False without a store or on a read fault.
  bool BuildIndex(std::int32_t fromIndex);
  // Enlarges the store ahead of writes; throws what the store throws.
  void Grow(std::int32_t need);
  // Cuts a file store to the text; false when that fails.
  bool TrimFileStore();
  // Moves the text into a store of the given kind. False, with the old store and kind kept whole,
  // when no new store can be made while one exists or the copy fails.
  bool SetStorage(std::int32_t kind);

  // ---- the data model
  std::unique_ptr<TStream> oStore;
  std::int32_t nGrowBy = 0;
  mutable bool bError = false;
  std::string sFileName;
  std::string sIndexDir;
  std::string sTempPath;
  std::string sTempFile;
  std::int32_t nPreExtend = 0;
  std::int32_t nStorage = 0;
  std::uint8_t nLineBreakLen = 0;
  bool bPidlObjects = false;
  bool bOption1 = false;
  bool bOption0 = false;
  std::uint32_t nCompareFlags = 0;
  mutable void* pReadBuf = nullptr;
  mutable std::int32_t nReadBufSize = 0;
  std::uint8_t nBufferPercent = 0;
  std::vector<std::uint8_t> aShiftBuf;
  std::uint8_t nProgress = 0;
  TNotifyEvent OnProgress;
  std::vector<recSortIdx> aSortIndex;
  std::unique_ptr<TStringList> oSamples;
  std::vector<recLine> aLines;
  WIN32_FIND_DATAA rFindData;
  std::string sLineBreak;
  std::int32_t nLast = -1;
  std::int32_t nUsed = 0;

protected:
  void SetUpdateState(bool updating) override;

  // Makes a new empty file in sTempPath by the temporary-name rule, exclusively and following no
  // link; sets sTempFile and remembers it as the store's own. Null when no name can be taken.
  std::unique_ptr<TFileStream> CreateTempFile();
  // Deletes the temporary file the store made, if any; never a name only set from outside.
  void DeleteOwnTempFile();

private:
  enum class Shift { Moved, Unchanged, Rebuilt };
  struct BlockFault {
    std::int32_t pos = 0, count = 0;
    bool written = false;
  };

  std::int32_t Start(std::int32_t index) const { return index > 0 ? aLines[index - 1].EndPos : 0; }
  bool ScanLines(std::int32_t keep);
  void AddLineRecord(std::int32_t endPos, std::uint8_t flags, std::size_t growTo);
  void ReleaseOwnedObjects();
  std::unique_ptr<TStream> MakeStore(std::int32_t kind, std::string& createdFile);
  std::unique_ptr<TStream> OpenTextFileStore(std::string& createdFile);
  bool CopyInto(TStream& fresh);
  bool ReadAt(std::int32_t pos, void* buffer, std::int32_t count);
  bool WriteAt(std::int32_t pos, const void* buffer, std::int32_t count);
  Shift ShiftLines(std::int32_t index, std::int32_t delta);
  bool FitShiftBuffer(std::int64_t share, std::int32_t tail);
  bool MoveBlocks(std::int32_t from, std::int32_t count, std::int32_t delta, BlockFault* fault);
  bool UndoMove(std::int32_t from, std::int32_t delta, const BlockFault& fault, const std::string& aside);
  void RebuildIndexFromStore();
  bool InsertInMiddle(std::int32_t index, const std::string& s);
  bool AppendLine(std::int32_t index, const std::string& s);
  void RemoveRecord(std::int32_t index);

  std::string sOwnTempFile;  // the temporary file this store created, deleted with its kind
};
