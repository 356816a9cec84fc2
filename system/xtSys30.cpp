#include "system/xtSys30.h"

#include "platform/os/WinApi.h"
#include "platform/rtl/PosixFiles.h"
#include "platform/rtl/Path.h"
#include "platform/ui/Forms.h"
#include "system/EntityTables.h"
#include "system/MsgBox.h"

#include <sys/stat.h>

std::string UserName;
std::string ComputerName;
std::string BaseFile;
std::string VsPath;
std::string VsBase;
std::string AppDir;
std::string AppName;
std::string AppIniFile;
TStringList* SettingsList = nullptr;

const char* const BaseFileName = "Corvane.Ini";

namespace {

constexpr std::int32_t kPromptFlags = MB_YESNOCANCEL | MB_ICONQUESTION;

std::string ReadUserName() {
  // A buffer that is too small grows by 41 bytes a round, to 82, then 123; any other failure gives
  // an empty name. The length that comes back counts the closing zero, hence the 1 taken off.
  DWORD size = 41;
  for (;;) {
    std::string buffer(size, ' ');
    DWORD written = size;
    if (GetUserNameA(buffer.data(), &written)) return buffer.substr(0, written > 0 ? written - 1 : 0);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    size += 41;
  }
}

std::string ReadComputerName() {
  std::string buffer(16, ' ');
  DWORD size = 16;
  if (!GetComputerNameA(buffer.data(), &size)) return ".";
  // Here the length comes back without the closing zero, unlike the user name's.
  return buffer.substr(0, size);
}

std::string ReadTempPath() {
  char buffer[513] = {};
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  // A length of the buffer's size or more means the path did not fit, and then the result is
  // empty.
  return length > 0 && length < sizeof buffer ? std::string(buffer) : std::string();
}

// The program's folder, name and settings file, from the executable's full path.
void SetProgramNames(const std::string& exeName) {
  const std::size_t slash = exeName.rfind(PathDelim);
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = exeName.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot >= nameStart;
  const std::string folder = exeName.substr(0, nameStart);

  AppDir = GetDriveTypeA(folder) == DRIVE_CDROM ? ReadTempPath() : folder;
  // Executables have no extension here: a name without a dot is the whole file name.
  AppName = exeName.substr(nameStart, hasExtension ? dot - nameStart : std::string::npos);
  AppIniFile = AppDir + AppName + ".Ini";
}

bool FindBaseFile() {
  char buffer[513] = {};
  char* filePart = nullptr;
  const DWORD length = SearchPathA(nullptr, BaseFileName, nullptr, sizeof buffer, buffer, &filePart);
  // A path too long for the buffer counts as not found.
  if (length == 0 || length >= sizeof buffer) return false;
  BaseFile = buffer;
  return true;
}

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return Posix::Stat(path, st) == 0 && S_ISREG(st.st_mode);
}

// Makes a missing folder and the missing folders above it, private to the user as the desktop's
// convention for the configuration folder has it. A folder that cannot be made is left to the
// file's creation to report.
void MakeFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == PathDelim) path.pop_back();
  struct stat st {};
  if (path.empty() || Posix::Stat(path, st) == 0) return;
  const std::size_t slash = path.rfind(PathDelim);
  if (slash != std::string::npos && slash > 0) MakeFolder(path.substr(0, slash));
  Posix::Mkdir(path, 0700);
}

// Asks where to create the base file; Cancel ends the program.
void ChooseBaseFile() {
  switch (MsgAsk(Variant(BaseFilePrompt()), Variant("Nolvex SysInit"), kPromptFlags)) {
    case IDCANCEL: Halt(0);
    case IDYES:
      // A new account or a container may have no configuration folder yet.
      MakeFolder(GetWindowsDir());
      BaseFile = GetWindowsDir() + BaseFileName;
      break;
    case IDNO: BaseFile = AppDir + BaseFileName; break;
    default: BaseFile.clear(); break;
  }
}

// An empty base file; one that already exists at that place keeps its content.
void CreateBaseFile() {
  if (!BaseFile.empty() && IsExistingFile(BaseFile)) return;
  TStringList().SaveToFile(BaseFile);
}

}  // namespace

std::string BaseFilePrompt() {
  const std::string lines[] = {
      "Base file Corvane.Ini was not found. Cannot go on without it.",
      "The file has paths for playlist, slidshow custom root, volume, etc. sub systems.",
      "It is intended to be into Windows direcory, the data is common to all Nolvex powered programs and games.",
      "In application directory file is unique to the programs in the application's directory.",
      "",
      "Yes - Creates the file into Windows directory :",
      " " + GetWindowsDir(),
      "",
      "No  - Creates the file into application direcory :",
      "  " + AppDir,
      "",
      "Cancel terminates program.",
      "",
      "? You can add, synchronize and maintain multiple locations /  operating systems from the maintenance screen.",
      "? If you or Windows setup deletes the file, you'll get to answer this for recreational purposes.",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string GetWindowsDir() {
  char buffer[2048] = {};
  const DWORD length = GetWindowsDirectoryA(buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return {};
  std::string folder(buffer, length);
  if (folder.back() != PathDelim) folder += PathDelim;
  return folder;
}

void InitSystemInfo() {
  UserName = ReadUserName();
  ComputerName = ReadComputerName();
  SetProgramNames(Application.ExeName());
  if (!FindBaseFile()) {
    ChooseBaseFile();
    CreateBaseFile();
  }
  if (!Application.Title().empty()) Application.SetTitle(AppName);
  BuildEntityTables();
}

void xtSys30Initialization() {
  static bool done = false;
  if (done) return;
  // Set before the work, so a start-up that ended in an exception is not run a second time.
  done = true;
  InitSystemInfo();
}

void xtSys30Finalization() {
  ReleaseEntityTables();
  for (std::string* name : {&AppIniFile, &AppName, &AppDir, &VsBase, &VsPath, &BaseFile, &ComputerName, &UserName})
    name->clear();
}
