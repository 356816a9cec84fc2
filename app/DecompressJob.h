// The decompression job behind the main window's Decomp button: it decodes every bzip2 stream of
// the input, one after another, into output pieces that end at the last line feed of the block
// during which they reach Max size. With a Begin above 0 it runs the Begin search instead. One job
// lives for one run; the window's status line, caption and labels show what it does. After a data
// error the pieces hold the output of the blocks that passed their check, less at most the one
// before the damaged block, and nothing else. Bytes after a stream that start no stream end the job
// as finished only when no stream start follows them.
#pragma once

#include "app/JobFailure.h"
#include "app/JobStats.h"
#include "platform/rtl/SysUtils.h"
#include "system/Stream64.h"

#include <bzlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TBzip010;

constexpr std::int64_t NoLimit = Currency::MaxInteger;  // no limit

class TDecompressJob {
public:
  explicit TDecompressJob(TBzip010& window) : window_(window) {}
  ~TDecompressJob();
  TDecompressJob(const TDecompressJob&) = delete;
  TDecompressJob& operator=(const TDecompressJob&) = delete;

  // Runs the job to its end. Throws EConvertError when Begin, End or Max size is not a whole
  // number; every other outcome is shown in the status line.
  void Run();

private:
  enum class Next { Read, Decode, Output, Tail, StreamEnd, Done };
  // The state of the decode loop, its DecodeStep.
  enum class DecodeStepCode {
    Start = 0,
    CallAgain = 3,     // call the decoder again without reading
    BufferUsedUp = 4,  // a repeated call used up one of the buffers
    StreamEnded = 8,
  };

  bool Prepare();
  bool SetPieceNames(const std::string& outputName);
  bool ReadNumbers();
  bool OpenStreams();
  bool AllocateBuffers();
  bool InitDecoder();
  void DecodeLoop();
  Next ReadStep();
  Next DecodeCall();
  int DecodeSlices();
  void KeepCheckedOutput();
  void OutputStep();
  Next TailStep();
  Next StreamEnd();
  Next AfterTheLastStream();
  void CutBlock(std::size_t produced, std::size_t lineFeed);
  void RemoveUncheckedOutput();
  void WritePiece(const std::uint8_t* data, std::size_t count);
  void CreatePiece();
  std::string PieceName(std::int64_t number) const;
  void ShowStatistics();
  void Fail(JobErrorCode jobError, const std::string& text);

  // The state of one run; the statistics see only the counters.
  TBzip010& window_;
  std::string inputName_;
  JobCounters counters_;
  TStatisticsGate statisticsGate_;
  std::int64_t BeginPos = -1;
  std::int64_t EndPos = NoLimit;
  std::int64_t MaxPieceBytes = NoLimit;
  std::string PiecePrefix, PieceExt;
  int PieceDigits = 0;
  std::int32_t InputChunk = 0;
  std::vector<std::uint8_t> InBuf, OutBuf;
  JobErrorCode JobError = JobErrorCode::None;
  DecodeStepCode DecodeStep = DecodeStepCode::Start;
  std::unique_ptr<TStream64> Input;
  // Follows " Finished decompress" in the status line of a job that ended without a failure.
  std::string FinishNote;
  bz_stream stream_{};
  std::unique_ptr<TStream64> piece_;
  std::string pieceName_;
  std::int64_t pieceNumber_ = 0;
  std::int64_t pieceBytes_ = 0;
  std::size_t outBufSize_ = 0;
  // The output up to the end of the last block that passed its check: the piece, its size then,
  // and BytesWritten then.
  struct CheckedEnd {
    std::int64_t piece = 0, pieceBytes = 0, written = 0;
  };
  static CheckedEnd CheckedEndIn(const CheckedEnd& blockStart, std::size_t cutAt, std::size_t checked);
  CheckedEnd checked_;
  // How many bytes of the output buffer end at a checked block end, when the decoder stopped for
  // input there since the last output step.
  std::optional<std::size_t> checkedOutput_;
  int streamsEnded_ = 0;
  std::int64_t lastStreamEnd_ = 0;  // the input position after the last complete stream
};
