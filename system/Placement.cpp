#include "system/Placement.h"

#include "platform/ui/Forms.h"
#include "system/Helpers.h"
#include "system/IniText.h"
#include "system/xtSys30.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

namespace {

// Keeps this many pixels of a window's normal rectangle on the desktop.
constexpr std::int64_t kEdge = 5;

// The coordinates are 64 bits wide so that sums and differences of extreme stored values cannot
// overflow before ToInt32 narrows them.
struct Placement {
  std::int64_t left, top, right, bottom, minX, minY, maxX, maxY, show;
};

void ReloadSettingsList() {
  // The list object is created once and then reused. With a missing or empty file it simply stays
  // empty, and lookups fall back to their defaults.
  if (!SettingsList) SettingsList = new TStringList;
  else SettingsList->Clear();
  if (VarFileExists(Variant(AppIniFile), 1)) SettingsList->LoadFromFile(AppIniFile);
}

Placement CurrentPlacement(TForm* form) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(WINDOWPLACEMENT);
  GetWindowPlacement(form, &wp);
  const RECT& r = wp.rcNormalPosition;
  return {r.left, r.top, r.right, r.bottom, wp.ptMinPosition.x, wp.ptMinPosition.y,
          wp.ptMaxPosition.x, wp.ptMaxPosition.y, form->WindowState()};
}

// A stored value that is no integer keeps the current one; the first such error is kept in `error`.
std::int64_t ReadKey(const std::string& section, const char* key, std::int64_t current, std::exception_ptr& error) {
  try {
    const Variant value =
        IniReadValue(SettingsList, section, key, Variant(static_cast<std::int32_t>(current)), -1, 0, 0);
    return static_cast<std::int32_t>(value.AsInt());
  } catch (const EConvertError&) {
    if (!error) error = std::current_exception();
    return current;
  }
}

// Makes [low, high) no larger than the desktop, as the desktop platform limits a window's size (and
// never less than empty), then moves it so that at least kEdge pixels of it lie within [0, limit).
void FitOntoAxis(std::int64_t& low, std::int64_t& high, std::int64_t limit) {
  const std::int64_t extent = std::clamp<std::int64_t>(high - low, 0, std::max<std::int64_t>(limit, 0));
  high = low + extent;
  if (high < kEdge) {
    high = kEdge;
    low = kEdge - extent;
  } else if (low > limit - kEdge) {
    low = limit - kEdge;
    high = low + extent;
  }
}

std::int32_t ToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

void ApplyPlacement(TForm* form, const Placement& p) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(WINDOWPLACEMENT);
  wp.showCmd = SW_HIDE;  // the window is being shown right now, in the state set next
  wp.ptMinPosition = {ToInt32(p.minX), ToInt32(p.minY)};
  wp.ptMaxPosition = {ToInt32(p.maxX), ToInt32(p.maxY)};
  wp.rcNormalPosition = {ToInt32(p.left), ToInt32(p.top), ToInt32(p.right), ToInt32(p.bottom)};
  SetWindowPlacement(form, &wp);
  form->SetWindowState(static_cast<int>(p.show));
}

}  // namespace

void RestoreFormPlacement(TForm* form) {
  ReloadSettingsList();
  if (!form) return;
  const std::string section = form->Name;
  const Placement now = CurrentPlacement(form);
  std::exception_ptr badValue;
  Placement p{};
  p.left = ReadKey(section, "Left", now.left, badValue);
  p.top = ReadKey(section, "Top", now.top, badValue);
  p.right = ReadKey(section, "Right", now.right, badValue);
  p.bottom = ReadKey(section, "Bottom", now.bottom, badValue);
  p.minX = ReadKey(section, "MinX", now.minX, badValue);
  p.minY = ReadKey(section, "MinY", now.minY, badValue);
  p.maxX = ReadKey(section, "MaxX", now.maxX, badValue);
  p.maxY = ReadKey(section, "MaxY", now.maxY, badValue);
  p.show = ReadKey(section, "Show", now.show, badValue);

  FitOntoAxis(p.left, p.right, Screen.DesktopWidth());
  FitOntoAxis(p.top, p.bottom, Screen.DesktopHeight());
  if (form->BorderStyle != bsSizeable && form->BorderStyle != bsSizeToolWin) {
    p.right = p.left + form->Width();
    p.bottom = p.top + form->Height();
  }
  ApplyPlacement(form, p);
  if (badValue) std::rethrow_exception(badValue);
}

void SaveFormPlacement(TForm* form, bool writeFile) {
  ReloadSettingsList();
  // Unlike restoring, saving needs a real form; null is not accepted here.
  const std::string section = form->Name;
  const Placement p = CurrentPlacement(form);
  const std::pair<const char*, std::int64_t> keys[] = {
      {"Left", p.left}, {"Top", p.top},   {"Right", p.right}, {"Bottom", p.bottom}, {"MinX", p.minX},
      {"MinY", p.minY}, {"MaxX", p.maxX}, {"MaxY", p.maxY},   {"Show", p.show}};
  // Existing keys are replaced in place, so comments behind them and other lines of the section
  // survive.
  for (const auto& [key, value] : keys)
    IniWriteValue(SettingsList, section, key, Variant(static_cast<std::int32_t>(value)), 0, 0);
  if (writeFile) SaveSettingsList();
}

void SaveSettingsList() {
  if (!SettingsList) return;
  try {
    SettingsList->SaveToFile(AppIniFile);
  } catch (const std::exception&) {
    // A settings file that cannot be written only means the state is not kept.
  }
}
