// The base of the window tests: a scripted machine, so that no box or dialog waits for a person,
// and the application settings file in a fresh temporary folder. A test's own members, made
// after these, may open windows at once.
#pragma once

#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

class WindowFixture : public testing::Test {
protected:
  void WriteSettings(const std::string& text) const { dir.Write("pelmora.Ini", text); }
  std::string Settings() const { return dir.Read("pelmora.Ini"); }

  ScriptedMachine machine;
  SettingsFileScope settings;
  const TempDir& dir = settings.Dir();
};
