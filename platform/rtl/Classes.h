// Run-time library: the object root and the string lists. TStrings is the abstract list that the
// settings code works on; TStringList keeps its lines in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TObject {
public:
  virtual ~TObject() = default;
};

// The base of objects that the class library can store and copy; it adds nothing of its own here.
class TPersistent : public TObject {};

using TNotifyEvent = std::function<void(TObject* sender)>;

class TStream;

// An ordered list of 8-bit lines, each with an object slot (which may also carry a plain integer).
// Indexes out of range are the caller's fault; the in-memory list throws std::out_of_range.
class TStrings : public TObject {
public:
  virtual int GetCount() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual TObject* GetObject(int index) const;
  virtual void Put(int index, const std::string& s);
  virtual void PutObject(int index, TObject* object);
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const std::string& s);
  virtual int AddObject(const std::string& s, TObject* object);
  // The index of the first line equal to s, letter case ignored; -1 when there is none.
  virtual int IndexOf(const std::string& s) const;
  // Moves a line with its object from one index to another.
  virtual void Move(int currentIndex, int newIndex);

  // The whole text: every line followed by CR LF.
  virtual std::string GetTextStr() const;
  // Replaces the lines: a line ends at CR, LF or CR LF; a NUL byte is a character of its line.
  virtual void SetTextStr(const std::string& text);

  // Throws EFOpenError "Cannot open file %s" when the file cannot be read.
  virtual void LoadFromFile(const std::string& fileName);
  // Writes the whole text with ReplaceFileBytes, so a failed save leaves the old file whole.
  // Throws EFCreateError "Cannot create file %s" on any failure.
  virtual void SaveToFile(const std::string& fileName);
  // The rest of the stream as text (SetTextStr); the text written whole at the stream's position.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;

  // The number of lines room is kept for; setting it is a hint a list may ignore.
  virtual int GetCapacity() const { return GetCount(); }
  virtual void SetCapacity(int) {}
  // Swaps two lines with their objects.
  virtual void Exchange(int index1, int index2);
  // Adds every line of the other list with its object.
  virtual void AddStrings(const TStrings& strings);
  // Replaces the lines and objects with the other list's.
  virtual void Assign(const TStrings& source);
  // Nested: SetUpdateState(true) when the count leaves 0, SetUpdateState(false) when it is back at 0.
  void BeginUpdate();
  void EndUpdate();

  int Count() const { return GetCount(); }
  std::string Strings(int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }
  void InsertObject(int index, const std::string& s, TObject* object);

  // The integer kept in an object slot, and the slot value that carries an integer.
  static long ObjectToInt(const TObject* object);
  static TObject* IntToObject(long value);

protected:
  virtual void SetUpdateState(bool) {}

private:
  int updateCount_ = 0;
};

class TStringList : public TStrings {
public:
  int GetCount() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override { return items_.at(index).text; }
  TObject* GetObject(int index) const override { return items_.at(index).object; }
  void Put(int index, const std::string& s) override { items_.at(index).text = s; }
  void PutObject(int index, TObject* object) override { items_.at(index).object = object; }
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { items_.clear(); }

private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  std::vector<Item> items_;
};
