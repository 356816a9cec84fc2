// Puts the format settings back as they were when the test started.
#pragma once

#include "platform/rtl/SysUtils.h"

class FormatSettingsGuard {
public:
  FormatSettingsGuard() : saved_(FormatSettings) {}
  ~FormatSettingsGuard() { FormatSettings = saved_; }

private:
  TFormatSettings saved_;
};
