#include "app/DecompressJob.h"

#include "app/BlockSearch.h"
#include "app/Bzip10.h"
#include "app/JobStats.h"
#include "app/StreamStart.h"
#include "platform/os/WinApi.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Path.h"
#include "system/Helpers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

constexpr std::int32_t kMaxChunk = 5120;
// The decoder's input slice: the largest that gives two stops inside every block (see DecodeSlices).
constexpr unsigned kDecoderSlice = 10;
constexpr std::int64_t kMegabyte = 1024 * 1024;
constexpr std::int64_t kMaxMegabytes = INT64_MAX / kMegabyte;  // 8 796 093 022 207
// The smallest bzip2 file: one empty stream, its header and its end-of-stream marker.
constexpr std::int64_t kSmallestStream = 14;

const char* DecoderErrorText(int rc) {
  switch (rc) {
    case BZ_SEQUENCE_ERROR: return "Error : Dumphead, function call sequnce error in code.";
    case BZ_PARAM_ERROR: return "Error : Once again, error is all yours. Check the paramters.";
    case BZ_MEM_ERROR: return "Error : Memory allocation failure.";
    case BZ_DATA_ERROR: return "Error : Corrupted file or incorrect file format.";
    case BZ_DATA_ERROR_MAGIC: return "Error : File / Stream misses BZh section";
    case BZ_IO_ERROR: return "Error : Eeks. IO Error.";
    case BZ_UNEXPECTED_EOF: return "Error : End of file is not where it should be.";
    case BZ_OUTBUFF_FULL: return "Error : Your output buffer is too small.";
    default: return nullptr;
  }
}

// The decoder's allocation callbacks: plain heap blocks; no exception ever crosses the library.
void* BzAlloc(void*, int items, int size) noexcept {
  // Both factors are non-negative ints, so their product fits in 64 bits. A null result makes
  // libbz2 report BZ_MEM_ERROR.
  if (items < 0 || size < 0) return nullptr;
  return ::operator new(static_cast<std::size_t>(items) * static_cast<std::size_t>(size), std::nothrow);
}

void BzFree(void*, void* block) noexcept { ::operator delete(block); }

std::int64_t NumberOrDefault(const std::string& text, std::int64_t empty) {
  return text.empty() ? empty : StrToInt64(text);
}

// The input exactly as named: a Linux name may begin or end with a blank.
bool FindInput(const std::string& name, WIN32_FIND_DATAA& found) {
  const HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace

TDecompressJob::~TDecompressJob() = default;

void TDecompressJob::Fail(JobErrorCode jobError, const std::string& text) {
  JobError = jobError;
  window_.lInfo->SetCaption(text);
}

void TDecompressJob::Run() {
  try {
    if (!Prepare()) return;
  } catch (const EConvertError& error) {
    window_.lInfo->SetCaption(std::string("Error : Decompress not started: ") + error.what());
    throw;
  }
  DecodeLoop();
  BZ2_bzDecompressEnd(&stream_);
  // The last once-a-second update is up to a second old: the end shows the final figures.
  if (BeginPos <= 0) ShowStatistics();
  if (JobError == JobErrorCode::None) window_.lInfo->SetCaption(" Finished decompress" + FinishNote);
}

// Steps up to the decoder's start; false after an early end, whose text stands in the status line.
bool TDecompressJob::Prepare() {
  TBzip010& w = window_;
  // The names are read once: the browse buttons may change the fields while the job runs.
  inputName_ = w.ciFil->Text();
  const std::string outputName = w.coFil->Text();
  w.lInfo->SetCaption("Decompressing file " + inputName_);

  WIN32_FIND_DATAA found;
  if (!FindInput(inputName_, found)) {
    w.lInfo->SetCaption("Error : File " + inputName_ + " does not exist");
    return false;
  }
  counters_.InputSize =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
  if (counters_.InputSize < kSmallestStream) {
    w.lInfo->SetCaption("Error : File " + inputName_ + " is too short for being a BZ2 file.");
    return false;
  }
  w.AddToHistory(inputName_, w.ciFil->Items());
  w.AddToHistory(outputName, w.coFil->Items());
  w.ldTme1->SetCaption(FormatDateTime("yy.mm.dd hh:nn:ss", Now()));

  PieceDigits = static_cast<int>(IntToStr(13 * counters_.InputSize).size());
  if (!SetPieceNames(outputName)) {
    w.lInfo->SetCaption("Error : Missing proper output file name");
    return false;
  }
  if (!ReadNumbers()) return false;
  if (!OpenStreams() || !AllocateBuffers()) return false;

  DecodeStep = DecodeStepCode::Start;
  stream_ = bz_stream{};
  stream_.bzalloc = BzAlloc;
  stream_.bzfree = BzFree;
  stream_.next_out = reinterpret_cast<char*>(OutBuf.data());
  stream_.avail_out = static_cast<unsigned>(outBufSize_);
  if (!InitDecoder()) return false;
  counters_.StartTick = GetTickCount();
  statisticsGate_.CloseAt(counters_.StartTick);
  return true;
}

// False when the decoder cannot start; the status line then says so.
bool TDecompressJob::InitDecoder() {
  const int rc = BZ2_bzDecompressInit(&stream_, 0, 0);
  if (rc == BZ_OK) return true;
  Fail(JobErrorCode::Decoder, "Error : Initialization failed code = " + IntToStr(rc));
  return false;
}

bool TDecompressJob::SetPieceNames(const std::string& outputName) {
  // Searches backward for the last dot of the file name. "out/data.txt" gives the prefix
  // "out/data_" and the extension ".txt". A path delimiter met first means the name has no
  // extension, as in "a.b/data", and is refused; so is an empty name.
  for (std::size_t i = outputName.size(); i-- > 0;) {
    if (outputName[i] == PathDelim) return false;
    if (outputName[i] != '.') continue;
    PieceExt = outputName.substr(i, 999);
    PiecePrefix = outputName.substr(0, i) + "_";
    return true;
  }
  return false;
}

// Throws EConvertError for a text that is no whole number; false for a Max size whose bytes do not
// fit in 64 bits.
bool TDecompressJob::ReadNumbers() {
  // An empty Begin becomes -1, which like 0 means decoding from the start of the file.
  BeginPos = NumberOrDefault(window_.eBeg->Text(), -1);
  EndPos = NumberOrDefault(window_.eEnd->Text(), NoLimit);
  const std::string maxSize = window_.eSiz->Text();
  if (maxSize.empty()) return true;
  const std::int64_t megabytes = StrToInt64(maxSize);
  if (megabytes > kMaxMegabytes || megabytes < -kMaxMegabytes) {
    window_.lInfo->SetCaption("Error : Max size " + maxSize + " MB is too large");
    return false;
  }
  // 204000 MB become 213 909 504 000 bytes. An empty field has returned above and leaves
  // MaxPieceBytes at NoLimit.
  MaxPieceBytes = megabytes * kMegabyte;
  return true;
}

bool TDecompressJob::OpenStreams() {
  TBzip010& w = window_;
  try {
    Input = std::make_unique<TStream64>(inputName_, fmOpenRead | fmShareDenyWrite);
  } catch (const Exception&) {
    Fail(JobErrorCode::OpenOrCreate, "Error : Failed to open input file");
    return false;
  }
  w.liSiz->SetCaption(FormatNumber(NumberPattern, counters_.InputSize));
  w.ldRat->SetCaption("0 ");
  if (BeginPos <= 0) {
    try {
      CreatePiece();
    } catch (const JobFailure& failure) {
      Fail(failure.jobError, failure.text);
      return false;
    }
  }
  w.liFil->SetCaption(inputName_);
  if (BeginPos <= 0) w.loFil->SetCaption(pieceName_);
  return true;
}

bool TDecompressJob::AllocateBuffers() {
  // A two-hundredth of the free physical memory, at most 5120 bytes, and never nothing.
  InputChunk = static_cast<std::int32_t>(std::clamp<std::int64_t>(FreeMemoryShare(20) / 2 / 20, 1, kMaxChunk));
  try {
    InBuf.assign(static_cast<std::size_t>(InputChunk) + 12, 0);
  } catch (const std::bad_alloc&) {
    Fail(JobErrorCode::Allocate, "Error : Failed to allocate input buffer");
    return false;
  }
  outBufSize_ = 19 * static_cast<std::size_t>(InputChunk);
  try {
    OutBuf.assign(outBufSize_, 0);
  } catch (const std::bad_alloc&) {
    Fail(JobErrorCode::Allocate, "Error : Failed to allocate output buffer");
    return false;
  }
  return true;
}

void TDecompressJob::DecodeLoop() {
  try {
    if (BeginPos > 0) {
      FinishNote = TBeginSearch(window_, *Input, counters_.InputSize, InputChunk, BeginPos).Run();
      return;
    }
    Next next = Next::Read;
    while (next != Next::Done) {
      switch (next) {
        case Next::Read: next = ReadStep(); break;
        case Next::Decode: next = DecodeCall(); break;
        case Next::Output: OutputStep(); next = Next::Tail; break;
        case Next::Tail: next = TailStep(); break;
        case Next::StreamEnd: next = StreamEnd(); break;
        case Next::Done: break;
      }
    }
  } catch (const JobFailure& failure) {
    Fail(failure.jobError, failure.text);
  } catch (const std::exception& error) {
    Fail(JobErrorCode::ReadOrWrite, std::string("Error : ") + error.what());
  }
}

// The input is read front to back up to the size it had at the start, so BytesRead is its position.
TDecompressJob::Next TDecompressJob::ReadStep() {
  ShowReadPosition(window_, *Input);
  const std::int64_t remaining = counters_.InputSize - counters_.BytesRead;
  // All input is consumed but the stream has not ended: the file was cut short.
  if (remaining <= 0) throw JobFailure(JobErrorCode::Decoder, DecoderErrorText(BZ_UNEXPECTED_EOF));
  if (remaining < InputChunk) InputChunk = static_cast<std::int32_t>(remaining);
  const std::int32_t delivered = Input->Read(InBuf.data(), InputChunk);
  if (delivered != InputChunk) {
    if (Input->ReadError() != 0) throw ReadFailure(*Input, counters_.BytesRead + delivered);
    // The file got shorter while the job ran.
    throw JobFailure(JobErrorCode::Decoder, DecoderErrorText(BZ_UNEXPECTED_EOF));
  }
  counters_.BytesRead += InputChunk;
  stream_.next_in = reinterpret_cast<char*>(InBuf.data());
  stream_.avail_in = static_cast<unsigned>(InputChunk);
  return Next::Decode;
}

TDecompressJob::Next TDecompressJob::DecodeCall() {
  const int rc = DecodeSlices();
  if (rc == BZ_OK) {
    if (stream_.avail_in > 0 && stream_.avail_out > 0) {
      DecodeStep = DecodeStepCode::CallAgain;
      return Next::Tail;
    }
    if (DecodeStep == DecodeStepCode::CallAgain) DecodeStep = DecodeStepCode::BufferUsedUp;
    return Next::Output;
  }
  if (rc == BZ_STREAM_END) {
    DecodeStep = DecodeStepCode::StreamEnded;
    checkedOutput_ = outBufSize_ - stream_.avail_out;
    ++streamsEnded_;
    lastStreamEnd_ = counters_.BytesRead - stream_.avail_in;
    return Next::Output;
  }
  if (rc == BZ_DATA_ERROR_MAGIC && streamsEnded_ > 0) return AfterTheLastStream();
  if (rc == BZ_DATA_ERROR) {
    KeepCheckedOutput();
    RemoveUncheckedOutput();
  }
  if (const char* text = DecoderErrorText(rc)) {
    if (JobError == JobErrorCode::None) Fail(JobErrorCode::Decoder, text);
    return Next::Done;
  }
  return Next::Output;
}

// Calls the decoder over slices of its unread input until that is used up, the output buffer is
// full, the stream ends or an error comes, and notes how much of the output is checked.
// The decoder checks a block only after it has emitted all of it, and reads no input while it
// emits one: when it stops for input with room left in the output buffer, or ends a stream, all it
// has emitted is checked. A block that can pass its check spans at least 21 bytes, so with slices
// of kDecoderSlice bytes the decoder stops for input twice or more while it reads a block, and at
// the second stop at the latest the output buffer has room. After a data error the pieces thus
// keep every checked block, less at most the one before the damaged block.
int TDecompressJob::DecodeSlices() {
  for (;;) {
    const unsigned unread = stream_.avail_in;
    const unsigned slice = std::min(unread, kDecoderSlice);
    stream_.avail_in = slice;
    const int rc = BZ2_bzDecompress(&stream_);
    const bool sliceUsedUp = stream_.avail_in == 0;
    stream_.avail_in += unread - slice;
    if (rc != BZ_OK || !sliceUsedUp || stream_.avail_out == 0) return rc;
    checkedOutput_ = outBufSize_ - stream_.avail_out;
    if (stream_.avail_in == 0) return rc;
  }
}

// The checked part of what the decoder produced since the last output step goes to the pieces.
void TDecompressJob::KeepCheckedOutput() {
  if (!checkedOutput_) return;
  stream_.avail_out = static_cast<unsigned>(outBufSize_ - *checkedOutput_);
  OutputStep();
}

// Bytes after a complete stream that start no stream: trailing bytes, which the job ignores, unless
// a stream start follows them. Then a stream header is damaged and the streams after it are lost.
// Everything written so far is of complete streams.
TDecompressJob::Next TDecompressJob::AfterTheLastStream() {
  switch (FindStreamStart(window_, *Input, lastStreamEnd_, counters_.InputSize)) {
    case StreamStartFound::No: {
      const std::int64_t ignored = counters_.InputSize - lastStreamEnd_;
      FinishNote =
          ", ignored the " + IntToStr(ignored) + (ignored == 1 ? " byte" : " bytes") + " after the last stream";
      break;
    }
    case StreamStartFound::Yes: Fail(JobErrorCode::Decoder, DecoderErrorText(BZ_DATA_ERROR_MAGIC)); break;
    case StreamStartFound::Cancelled: break;
  }
  return Next::Done;
}

// Back to the end of the last checked block: later pieces are removed, the piece it lies in is
// cut there. A failure here is shown in place of the decoder's text.
void TDecompressJob::RemoveUncheckedOutput() {
  piece_.reset();
  std::error_code failed;
  for (std::int64_t number = pieceNumber_ - 1; number > checked_.piece && !failed; --number)
    std::filesystem::remove(PieceName(number), failed);
  pieceNumber_ = checked_.piece + 1;
  pieceName_ = PieceName(checked_.piece);
  if (!failed) std::filesystem::resize_file(pieceName_, static_cast<std::uintmax_t>(checked_.pieceBytes), failed);
  pieceBytes_ = checked_.pieceBytes;
  counters_.BytesWritten = checked_.written;
  window_.loFil->SetCaption(pieceName_);
  if (failed)
    Fail(JobErrorCode::ReadOrWrite,
         std::string(DecoderErrorText(BZ_DATA_ERROR)) + " Failed to remove the unchecked output from " + pieceName_);
}

void TDecompressJob::OutputStep() {
  const std::size_t produced = outBufSize_ - stream_.avail_out;
  const CheckedEnd blockStart{pieceNumber_ - 1, pieceBytes_, counters_.BytesWritten};
  const bool cutDue = MaxPieceBytes != NoLimit && pieceBytes_ + static_cast<std::int64_t>(produced) >= MaxPieceBytes;
  const void* lineFeed = cutDue && produced > 0 ? ::memrchr(OutBuf.data(), '\n', produced) : nullptr;
  const std::size_t cutAt = lineFeed ? static_cast<const std::uint8_t*>(lineFeed) - OutBuf.data() : produced;
  if (lineFeed) CutBlock(produced, cutAt);
  else if (produced > 0) WritePiece(OutBuf.data(), produced);
  counters_.BytesWritten += static_cast<std::int64_t>(produced);
  stream_.next_out = reinterpret_cast<char*>(OutBuf.data());
  stream_.avail_out = static_cast<unsigned>(outBufSize_);
  if (checkedOutput_) checked_ = CheckedEndIn(blockStart, cutAt, *checkedOutput_);
  checkedOutput_.reset();
}

// Where the first `checked` bytes of an output block end in the pieces, the block written from
// blockStart on and cut at its byte cutAt (the block's size when it was not cut).
TDecompressJob::CheckedEnd TDecompressJob::CheckedEndIn(const CheckedEnd& blockStart, std::size_t cutAt,
                                                         std::size_t checked) {
  const auto count = static_cast<std::int64_t>(checked);
  if (checked <= cutAt) return {blockStart.piece, blockStart.pieceBytes + count, blockStart.written + count};
  return {blockStart.piece + 1, static_cast<std::int64_t>(checked - cutAt - 1), blockStart.written + count};
}

// The bytes before the line feed close the current piece; those after it open the next one.
void TDecompressJob::CutBlock(std::size_t produced, std::size_t lineFeed) {
  WritePiece(OutBuf.data(), lineFeed);
  piece_.reset();
  CreatePiece();
  // For the five bytes "ab", line feed, "cd", lineFeed is 2: two bytes go to the old piece and 5 -
  // 2 - 1 = 2 to the new one.
  WritePiece(OutBuf.data() + lineFeed + 1, produced - lineFeed - 1);
  window_.loFil->SetCaption(pieceName_);
}

void TDecompressJob::WritePiece(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  if (piece_->Write(data, static_cast<std::int32_t>(count)) != static_cast<std::int32_t>(count))
    throw JobFailure(JobErrorCode::ReadOrWrite, "Error : Failed to write output file " + pieceName_);
  pieceBytes_ += static_cast<std::int64_t>(count);
}

void TDecompressJob::CreatePiece() {
  pieceName_ = PieceName(pieceNumber_++);
  pieceBytes_ = 0;
  try {
    piece_ = std::make_unique<TStream64>(pieceName_, fmCreate);
  } catch (const Exception&) {
    throw JobFailure(JobErrorCode::OpenOrCreate, "Error : Failed to create output file " + pieceName_);
  }
}

// Pieces are numbered 0, 1, 2, ... zero-padded to PieceDigits, so their names sort in output order.
std::string TDecompressJob::PieceName(std::int64_t number) const {
  std::string digits = IntToStr(number);
  // With PieceDigits 5, number 12 becomes "00012"; a number with more digits is used as it is.
  if (static_cast<int>(digits.size()) < PieceDigits) digits.insert(0, PieceDigits - digits.size(), '0');
  return PiecePrefix + digits + PieceExt;
}

TDecompressJob::Next TDecompressJob::TailStep() {
  if (statisticsGate_.Due()) ShowStatistics();
  Application.ProcessMessages();
  if (window_.CancelRequested()) return Next::Done;
  if (DecodeStep == DecodeStepCode::CallAgain) return Next::Decode;
  if (DecodeStep == DecodeStepCode::StreamEnded) return Next::StreamEnd;
  return stream_.avail_in > 0 ? Next::Decode : Next::Read;
}

TDecompressJob::Next TDecompressJob::StreamEnd() {
  if (stream_.avail_in == 0 && counters_.BytesRead >= counters_.InputSize) return Next::Done;
  BZ2_bzDecompressEnd(&stream_);
  if (!InitDecoder()) return Next::Done;
  DecodeStep = DecodeStepCode::CallAgain;
  return Next::Decode;
}

void TDecompressJob::ShowStatistics() { UpdateStatistics(window_, counters_, statisticsGate_.Close()); }
