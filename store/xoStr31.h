// The text store: a string list whose lines are not separate strings but one run of raw bytes in a
// store stream (memory, a temporary file, or the text file itself) with an index of where each line
// ends. Built for large texts: a line becomes a string only when it is read.
//
// Only CR LF ends a line; a lone CR or LF is text, and a last line may lack its terminator. Offsets
// and counts are 32-bit: an edit that would pass 2147483647 bytes or lines is refused. Failures never
// throw out of the store: a failed transfer sets bError, a failed edit changes nothing. A file store
// cut shorter than its text by another program takes no edit.
#pragma once

#include "platform/os/WinApi.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The modes every file of the store is opened in: shared read, update (others may read), create.
constexpr std::uint16_t fmStoreSharedRead = fmOpenRead | fmShareDenyNone;         // 0x40
constexpr std::uint16_t fmStoreUpdate = fmOpenReadWrite | fmShareDenyWrite;       // 0x22
constexpr std::uint16_t fmStoreCreate = fmCreate;                                 // 0xFFFF

// The storage kinds, the values of nStorage.
constexpr std::int32_t skMemory = 0;    // a copy of the text in a memory stream
constexpr std::int32_t skTempFile = 1;  // a temporary file, named but never made the store
constexpr std::int32_t skTextFile = 2;  // the text file itself, edited in place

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
  // One edit each, whole or not at all: when the store cannot take it, no line is lost or doubled
  // and bError is set.
  void Move(int currentIndex, int newIndex) override;
  void Exchange(int index1, int index2) override;
  // ---- files and streams of the platform list
  // OpenFile with the name, or with sFileName when it is empty; the result is dropped.
  void LoadFromFile(const std::string& fileName) override;
  // Clear, then the whole stream's bytes appended, from its first byte whatever its position.
  // Nothing happens for an empty or unmeasurable stream, one at its end, or one beyond 2147483647
  // bytes. Errors of a copy reach the caller.
  void LoadFromStream(TStream& stream) override;
  // SaveFile with the name; the result is dropped.
  void SaveToFile(const std::string& fileName) override;
  // The text's bytes written at the stream's position; errors reach the caller.
  void SaveToStream(TStream& stream) const override;

  // ---- the store's own operations
  virtual void Reserved1();
  // Clear, then the text appended as raw bytes (in kind 2 after the text that Clear kept). A failed
  // append leaves the store as Clear left it, bError set.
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
  // ---- the line-index cache
  // Takes the index from the cache of the named text (sFileName when empty) whose text the store
  // holds: only when the cache's write time equals the text's and its records fit the text. False
  // leaves the index as it was.
  virtual bool LoadIndex(const std::string& fileName);
  // Writes the index into the cache of sFileName, which the store must hold exactly; with
  // onlyIfPresent no cache is created. True when the cache is current afterwards or nothing was to
  // be done; false when the text is missing, or the cache cannot be written (a short write removes
  // it), would be the text file itself, or its name is a link (never written through).
  virtual bool SaveIndex(bool onlyIfPresent);
  // ---- sorting and search
  virtual void BuildSortIndexAll();
  // Sorts every line by CompareLatin1 into aSortIndex, sampling every 50th line into oSamples; the
  // arguments have no effect.
  virtual void BuildSortIndex(const std::string& unused, std::int32_t unused1, std::int32_t unused2);
  // The first line from `from` (0 when negative) to `to` (the last line when negative) equal to s
  // under nCompareFlags; line `from` is compared even after `to`. -1 when none or s is empty.
  virtual int IndexOfRange(const std::string& s, std::int32_t from, std::int32_t to);
  // SearchRange with a text value (wide for varOleStr and varStrArg); -1 for other kinds.
  virtual int FindValue(const Variant& value, std::uint32_t cmpFlags, std::int32_t start, std::int32_t end);
  // Appends raw bytes and indexes them; a last line without terminator is continued. Always -1. A
  // failed append changes nothing (a file store is cut back to its length) and sets bError.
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
  // Moves the text into a store of the given kind. An empty text switched to kind 2 on a file with
  // bytes takes the file's text, as OpenFile would. False, with the old store, kind and file as they
  // were, when no new store can be made while one exists, the copy fails, or the file's text cannot
  // be indexed.
  bool SetStorage(std::int32_t kind);
  // Attaches a text file: kinds 0 and 1 copy it into a new store, kind 2 makes the file the store.
  // The current text stays until the new one is indexed: false with the store as before when the
  // file cannot be found or created (kinds 1, 2), opened, copied or indexed, passes 2147483647
  // bytes, or already is the store. A missing file in kind 0 empties the store and gives false.
  bool OpenFile(const std::string& fileName, bool readOnly);
  // Writes the text to the file (sFileName when empty) as ReplaceFileWith replaces a file, copied
  // from the store in bounded blocks, after the write-protection and overwrite questions; a read of
  // the store that comes short fails the save. In kind 2 the file becomes the store.
  bool SaveFile(const std::string& fileName);
  // The first line equal to the text (Len characters, UTF-16 when wide; lines are widened from code
  // page 1252) under cmpFlags: forward from max(start, 0) to min(end, last line) when end > start,
  // else backward from min(start, last line) down to max(end, 0). -1 when none.
  int SearchRange(const void* text, std::int32_t len, bool wide, std::uint32_t cmpFlags, std::int32_t start,
                  std::int32_t end);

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
  // The block a move stopped at, and how many of its bytes reached their new place.
  struct BlockFault {
    std::int32_t pos = 0, count = 0, written = 0;
  };

  std::int32_t Start(std::int32_t index) const { return index > 0 ? aLines[index - 1].EndPos : 0; }
  // Makes the store of the current kind when there is none; false, with bError set, when it cannot
  // or when it would be a text file with bytes: an edit never takes over a file's text.
  bool EnsureStore();
  // SetStorage; takeFileText tells whether a file with bytes may become the store of an empty text.
  bool SwitchStorage(std::int32_t kind, bool takeFileText);
  bool ScanLines(std::int32_t keep);
  void AddLineRecord(std::int32_t endPos, std::uint8_t flags, std::size_t growTo);
  void ReleaseOwnedObjects();
  std::unique_ptr<TStream> MakeStore(std::int32_t kind, std::string& createdFile);
  std::unique_ptr<TStream> OpenTextFileStore(std::string& createdFile);
  bool CopyInto(std::unique_ptr<TStream>& fresh, std::int32_t kind);
  bool FileStartsText(TStream& file, std::int32_t count);
  // Hands the text's bytes from `from` to its end to the sink in bounded blocks; false when a read
  // of the store comes short or the sink refuses a block.
  bool CopyText(std::int32_t from, const FileBytesSink& sink);
  bool ReadAt(std::int32_t pos, void* buffer, std::int32_t count);
  bool WriteAt(std::int32_t pos, const void* buffer, std::int32_t count);
  Shift ShiftLines(std::int32_t index, std::int32_t delta);
  bool FitShiftBuffer(std::int64_t share, std::int32_t tail);
  bool AdmitShift(std::int32_t endPos, std::int32_t tail, std::int32_t delta, std::string& aside);
  Shift MoveTailOrUndo(std::int32_t endPos, std::int32_t tail, std::int32_t delta, const std::string& aside);
  bool MoveBlocks(std::int32_t from, std::int32_t count, std::int32_t delta, BlockFault* fault);
  bool UndoMove(std::int32_t from, std::int32_t delta, const BlockFault& fault, const std::string& aside);
  void RebuildIndexFromStore();
  bool HoldsItsText();
  std::int32_t LineLength(std::int32_t index) const;
  bool ReadLine(std::int32_t index, std::string& text);
  bool WriteLine(std::int32_t pos, const std::string& s, bool terminated, std::int32_t& written);
  bool InsertInMiddle(std::int32_t index, const std::string& s);
  bool AppendLine(std::int32_t index, const std::string& s);
  bool PutLine(std::int32_t index, const std::string& s, bool terminated);
  bool DeleteLine(std::int32_t index);
  bool AppendAndIndex(const char* buffer, std::int32_t count);
  void RemoveRecord(std::int32_t index);

  std::string sOwnTempFile;  // the temporary file this store created, deleted with its kind

  // ---- files, cache, sorting and search
  struct TextState {
    std::unique_ptr<TStream> store;
    std::int32_t used = 0, last = -1;
    std::vector<recLine> lines;
  };
  void SwapText(TextState& other);
  bool TakeFileText(TextState& incoming);
  void AdoptText(TextState& incoming, const std::string& createdTemp);
  std::unique_ptr<TStream> CopyIntoNewStore(TFileStream& source, std::int32_t size, std::string& createdTemp);
  bool IndexFitsText(const std::vector<recLine>& lines);
  bool EndsWithLineBreak();
  bool WriteIndexFile(const std::string& cacheName, bool present, const WIN32_FIND_DATAA& text);
  void PlaceInSortIndex(std::int32_t line, std::int32_t& last);
  bool LineMatches(std::int32_t index, const void* text, std::int32_t len, bool wide, std::uint32_t flags) const;
};

// The cache file of a text: its name with the extension (after the last dot of the file name)
// replaced by ".Rni", in indexDir instead when that is not empty.
std::string IndexFileName(const std::string& textName, const std::string& indexDir);

// -1, 0, 1 as a sorts before, with or after b, byte by byte with the case of a's letters deciding
// the fold of b's (ASCII and Latin-1); options 0x20 compares exact bytes. No strict order: only the
// sort index uses it.
std::int8_t CompareLatin1(const std::string& a, const std::string& b, std::uint8_t options);
