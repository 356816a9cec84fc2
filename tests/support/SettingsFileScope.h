// The application settings file in a fresh temporary folder, with no settings list loaded yet; at the
// end the list is dropped and the settings file name put back as it was.
#pragma once

#include "system/xtSys30.h"
#include "tests/support/TempDir.h"

#include <string>

class SettingsFileScope {
public:
  SettingsFileScope() : savedIniFile_(AppIniFile) {
    ResetSettingsList();
    AppIniFile = dir_.File("pelmora.Ini");
  }
  ~SettingsFileScope() {
    ResetSettingsList();
    AppIniFile = savedIniFile_;
  }
  SettingsFileScope(const SettingsFileScope&) = delete;
  SettingsFileScope& operator=(const SettingsFileScope&) = delete;

  // The folder holding the settings file, free for the test's other files.
  const TempDir& Dir() const { return dir_; }

  // Drops the list, so that the next window reloads it from the file.
  static void ResetSettingsList() {
    delete SettingsList;
    SettingsList = nullptr;
  }

private:
  std::string savedIniFile_;
  TempDir dir_;
};
