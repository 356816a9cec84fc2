// The open-file dialog: starts at FileName, accepts a name that does not exist, gives a full path.
#pragma once

#include "platform/rtl/Classes.h"

#include <string>

class TOpenDialog : public TObject {
public:
  std::string FileName;
  // True when the user confirmed; FileName then holds the chosen file's full path.
  bool Execute();
};
