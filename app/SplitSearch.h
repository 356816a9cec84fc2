// The split search behind the main window's Splits button: every byte-aligned block signature of
// the input, listed by file position in the log window. One search lives for one run; a list cut
// short says so and where in its last line and in the status line.
#pragma once

#include "platform/os/WinApi.h"

#include <cstdint>
#include <string>

class TBzip010;
class TLabel;
class TStream64;

class TSplitSearch {
public:
  TSplitSearch(TBzip010& window, std::string input);
  ~TSplitSearch();
  TSplitSearch(const TSplitSearch&) = delete;
  TSplitSearch& operator=(const TSplitSearch&) = delete;

  // Runs the search to its end: the list complete, cancelled, its window closed or cut short.
  void Run();

private:
  // lxShow3 during the search: the position after the last hit, put onto the label at most once
  // per paint interval, and at the end.
  class PositionLabel {
  public:
    explicit PositionLabel(TLabel& label);
    ~PositionLabel() { Show(); }
    PositionLabel(const PositionLabel&) = delete;
    PositionLabel& operator=(const PositionLabel&) = delete;

    void Set(std::int64_t position);

  private:
    void Show();

    TLabel& label_;
    std::int64_t pending_ = -1;
    DWORD shownAt_;
  };

  // Throws JobFailure when the input cannot be read to its end.
  void ListAll();
  TStream64 OpenInput() const;
  // False when the search is to stop.
  bool ListHits(const std::uint8_t* chunk, std::int32_t n, std::int64_t chunkStart);
  bool PassMessages();
  void ShowCutShort(const std::string& text);

  TBzip010& window_;
  const std::string input_;
  PositionLabel shown_;
  std::int64_t reached_ = 0;  // the bytes read so far
  DWORD passedAt_;
};
