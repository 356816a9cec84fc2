/*
 * Checks memory streams, file streams, copying between streams, string list updates and the shell
 * allocator against exact sizes, positions, bytes and error types. Memory streams are judged by
 * their own buffer, file streams mostly by reading the file back through TempDir while the stream
 * is still open, so a change must reach the file without waiting for the close. The sharing tests
 * open two streams on one path within this process, so the lifetime of the first stream decides
 * whether the second may open.
 */
#include "platform/os/WinApi.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>

// ---- memory streams

TEST(MemoryStream, GrowsWhenWrittenPastItsEndAndReadsNothingBeyondIt) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  EXPECT_EQ(stream.Size(), 3);
  // Seeking past the end does not grow the stream; the write does. One byte at position 6 makes
  // the size 7 and fills positions 3 to 5 with zeros.
  EXPECT_EQ(stream.Seek(6, soFromBeginning), 6);
  stream.WriteBuffer("z", 1);
  EXPECT_EQ(stream.Size(), 7);
  EXPECT_EQ(std::string(stream.Memory(), 7), std::string("abc\0\0\0z", 7));
  char buffer[8] = {};
  stream.SetPosition(5);
  // Two of the seven bytes lie after position 5, so a request for eight gives 2, and the next one
  // gives 0 instead of an error.
  EXPECT_EQ(stream.Read(buffer, 8), 2);
  EXPECT_EQ(stream.Read(buffer, 8), 0);
  // A target before the start is answered with -1. From the end, 7 - 2 gives 5.
  EXPECT_EQ(stream.Seek(-1, soFromBeginning), -1);
  EXPECT_EQ(stream.Seek(-2, soFromEnd), 5);
}

TEST(MemoryStream, SetSizeCutsAndExtendsWithZeros) {
  TMemoryStream stream;
  stream.WriteBuffer("abcdef", 6);
  // The position was 6 and is pulled back to the new end.
  stream.SetSize(2);
  EXPECT_EQ(stream.Size(), 2);
  EXPECT_EQ(stream.Position(), 2);
  // Growing again must not bring back the "cd" that was cut off.
  stream.SetSize(4);
  EXPECT_EQ(std::string(stream.Memory(), 4), std::string("ab\0\0", 4));
  EXPECT_THROW(stream.SetSize(-1), EWriteError);
}

TEST(MemoryStream, RefusesWritesPastTheThirtyTwoBitLimit) {
  TMemoryStream stream;
  // The position alone may go this far, but three bytes from 2147483646 would end beyond
  // INT32_MAX. Write then takes nothing and the size stays 0, with no partial write.
  ASSERT_EQ(stream.Seek(INT32_MAX - 1, soFromBeginning), INT32_MAX - 1);
  EXPECT_EQ(stream.Write("abc", 3), 0);
  EXPECT_EQ(stream.Size(), 0);
}

// ---- file streams

TEST(FileStream, SetSizeCutsAndExtendsTheFile) {
  TempDir dir;
  const std::string path = dir.Write("f.txt", "0123456789");
  TFileStream stream(path, fmOpenReadWrite);
  stream.SetSize(4);
  EXPECT_EQ(dir.Read("f.txt"), "0123");
  stream.SetSize(6);
  EXPECT_EQ(dir.Read("f.txt"), std::string("0123\0\0", 6));
  EXPECT_EQ(stream.Size(), 6);
  EXPECT_THROW(stream.SetSize(-5), EWriteError);
}

TEST(FileStream, MeasuresLargeFilesInSixtyFourBitsWhereTheThirtyTwoBitSizeWraps) {
  TempDir dir;
  const std::string path = dir.Write("big.bin", "");
  ASSERT_EQ(::truncate(path.c_str(), 3LL << 30), 0);  // sparse: no disk space taken
  TFileStream stream(path, fmOpenRead);
  // 3 << 30 is 3221225472; less 4294967296 that is -1073741824, the value a signed 32-bit size
  // wraps to.
  EXPECT_EQ(stream.Size(), -1073741824);
  EXPECT_EQ(stream.Size64(), 3LL << 30);
}

TEST(FileStream, CreateNewTakesOnlyAFreeNameAndFollowsNoLink) {
  TempDir dir;
  TempDir other;
  auto fresh = TFileStream::CreateNew(dir.File("new.txt"));
  ASSERT_NE(fresh, nullptr);
  fresh->WriteBuffer("x", 1);
  EXPECT_EQ(TFileStream::CreateNew(dir.File("new.txt")), nullptr);
  // Has to come directly after the failed call, before another one can change errno.
  EXPECT_EQ(errno, EEXIST);
  // The link's target does not exist, so a create that followed the link would make a file in the
  // other folder.
  ASSERT_EQ(::symlink(other.File("target").c_str(), dir.File("link").c_str()), 0);
  EXPECT_EQ(TFileStream::CreateNew(dir.File("link")), nullptr);
  EXPECT_EQ(other.Read("target"), "");
  EXPECT_THROW(TFileStream(dir.File("new.txt"), fmOpenRead | fmShareDenyNone), EFOpenError);  // held as created
  // Destroying the stream gives up its hold, after which the open refused above succeeds.
  fresh.reset();
  EXPECT_NO_THROW(TFileStream(dir.File("new.txt"), fmOpenRead | fmShareDenyNone));
  EXPECT_EQ(dir.Read("new.txt"), "x");
}

// The modes are checked in both directions: the holder must allow the new access, and the new
// stream must not deny access the holder already has. With update held, readDenyWrite fails
// although reading is allowed, because the holder is writing.
TEST(FileStream, ShareModesBindBothWays) {
  constexpr std::uint16_t sharedRead = fmOpenRead | fmShareDenyNone;
  constexpr std::uint16_t update = fmOpenReadWrite | fmShareDenyWrite;
  constexpr std::uint16_t readDenyWrite = fmOpenRead | fmShareDenyWrite;
  constexpr std::uint16_t readWrite = fmOpenReadWrite | fmShareDenyNone;
  struct Case {
    std::uint16_t held, asked;
    bool opens;
  };
  const Case cases[] = {
      {sharedRead, sharedRead, true},   {sharedRead, update, true},     {sharedRead, fmCreate, false},
      {update, sharedRead, true},       {update, update, false},        {update, fmCreate, false},
      {update, readDenyWrite, false},   {fmCreate, sharedRead, false},  {fmCreate, update, false},
      {fmCreate, fmCreate, false},      {readDenyWrite, update, false}, {readDenyWrite, readDenyWrite, true},
      {readWrite, readDenyWrite, false}, {readWrite, sharedRead, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "held 0x" << c.held << ", asked 0x" << c.asked);
    TempDir dir;
    const std::string path = dir.Write("f.txt", "kept");
    {
      TFileStream held(path, c.held);
      // Opening with fmCreate empties the file, so the text is put back for the check that a
      // refused second open changed nothing.
      if (c.held == fmCreate) held.WriteBuffer("kept", 4);
      bool opened = false;
      try {
        TFileStream asked(path, c.asked);
        opened = true;
      } catch (const Exception&) {
      }
      EXPECT_EQ(opened, c.opens);
      // Matters most for a refused fmCreate, which must be turned down before it empties the file.
      EXPECT_EQ(dir.Read("f.txt"), "kept");
    }
    EXPECT_NO_THROW(TFileStream(path, c.asked));  // released with its holder
  }
}

TEST(StreamCopy, CopiesAWholeSourceFromItsStartOrACountFromItsPosition) {
  TMemoryStream source;
  source.WriteBuffer("0123456789", 10);
  TMemoryStream whole;
  // A count of 0 means the whole source from its start, even though writing left its position at
  // 10.
  EXPECT_EQ(whole.CopyFrom(source, 0), 10);
  EXPECT_EQ(std::string(whole.Memory(), 10), "0123456789");
  source.SetPosition(3);
  TMemoryStream part;
  // Reads positions 3 to 6 and leaves the source at 7, so only three bytes remain for the request
  // of ten below, which must throw instead of copying less.
  EXPECT_EQ(part.CopyFrom(source, 4), 4);
  EXPECT_EQ(std::string(part.Memory(), 4), "3456");
  EXPECT_THROW(part.CopyFrom(source, 10), EReadError);
}

// ---- string lists

namespace {

class CountingList : public TStringList {
public:
  std::string calls;

protected:
  // Logs one letter per call, so that both the number and the order of the calls can be compared.
  void SetUpdateState(bool updating) override { calls += updating ? "B" : "E"; }
};

}  // namespace

// The count goes 1, 2, 1, 0: "B" is logged on the first step and "E" on the last, with nothing for
// the nested pair.
TEST(StringListUpdates, SetUpdateStateRunsWhenTheCountLeavesAndReachesZero) {
  CountingList list;
  list.BeginUpdate();
  list.BeginUpdate();
  list.EndUpdate();
  EXPECT_EQ(list.calls, "B");
  list.EndUpdate();
  list.EndUpdate();  // unbalanced: no effect
  EXPECT_EQ(list.calls, "BE");
}

TEST(StringListOperations, ExchangeAddStringsAssignAndStreams) {
  TStringList list;
  list.AddObject("a", TStrings::IntToObject(1));
  list.AddObject(std::string("b\0b", 3), TStrings::IntToObject(2));
  // Swaps text and object together; an entry's number must not stay behind at the old index.
  list.Exchange(0, 1);
  EXPECT_EQ(list.Get(0), std::string("b\0b", 3));
  EXPECT_EQ(list.GetObject(0), TStrings::IntToObject(2));
  EXPECT_EQ(list.GetObject(1), TStrings::IntToObject(1));
  TStringList copy;
  copy.Add("old");
  // Replaces the old contents, objects included, so the count is 2 and not 3.
  copy.Assign(list);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GetObject(1), TStrings::IntToObject(1));
  copy.AddStrings(list);
  EXPECT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.GetCapacity(), 4);
  TMemoryStream stream;
  TStringList plain;
  plain.Add("x");
  plain.Add("y");
  plain.SaveToStream(stream);
  EXPECT_EQ(std::string(stream.Memory(), static_cast<std::size_t>(stream.Size())), "x\r\ny\r\n");
  // Saving left the position at the end, where there would be nothing to load.
  stream.SetPosition(0);
  TStringList loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Get(1), "y");
}

TEST(ShellAllocator, HandsOutBlocksThatItsFreeReleases) {
  IMalloc* allocator = nullptr;
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  void* block = allocator->Alloc(100);
  ASSERT_NE(block, nullptr);
  // The block goes back to the allocator that handed it out, and before the reference to that
  // allocator is released.
  allocator->Free(block);
  allocator->Release();
  EXPECT_EQ(SHGetMalloc(nullptr), E_FAIL);
}
