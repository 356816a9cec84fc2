// The settings and system module: who runs the program, where it lives, what it is called and where
// its settings files are. Its start-up fills the names, finds or creates the base settings file
// (asking the user where), sets the application title and builds the entity tables.
#pragma once

#include "platform/rtl/Classes.h"

#include <string>

extern std::string UserName;
extern std::string ComputerName;
extern std::string BaseFile;    // full path of the base settings file
extern std::string VsPath;      // folder of the volume configuration file
extern std::string VsBase;      // file name of the volume configuration file
extern std::string AppDir;      // the program's folder with a trailing "/" (the temporary folder on a CD-ROM)
extern std::string AppName;     // the executable's file name without its last extension
extern std::string AppIniFile;  // AppDir + AppName + ".Ini"
// The application settings file's text; null until the first window reloads it, never released.
extern TStringList* SettingsList;

extern const char* const BaseFileName;  // "Corvane.Ini"

// Start-up work; Cancel at the prompt ends the program (ProgramHalt with exit code 0), and a base
// file that cannot be created throws EFCreateError.
void InitSystemInfo();
// The Windows folder (here: the user's configuration folder) with a trailing "/", or empty.
std::string GetWindowsDir();
// The text of the prompt shown when the base settings file is missing.
std::string BaseFilePrompt();

// The module's start-up (runs InitSystemInfo the first time only) and shutdown.
void xtSys30Initialization();
void xtSys30Finalization();
