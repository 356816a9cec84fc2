#include "system/MsgBox.h"

#include "platform/os/WinApi.h"

#include <string>

int MsgBoxVar(Variant text, Variant caption, std::int32_t flags) {
  const std::string textStr = VarToStr(text);
  const std::string captionStr = VarToStr(caption);
  // The box has no owner window, so MB_TASKMODAL is what blocks the calling thread's other
  // top-level windows.
  return MessageBoxExA(nullptr, textStr.c_str(), captionStr.c_str(), static_cast<unsigned>(flags) | MB_TASKMODAL, 0);
}

int MsgShow(Variant text) { return MsgBoxVar(std::move(text), Variant(""), 0); }

int MsgShowCaption(Variant text, Variant caption) { return MsgBoxVar(std::move(text), std::move(caption), 0); }

int MsgAsk(Variant text, Variant caption, std::int32_t flags) {
  return MsgBoxVar(std::move(text), std::move(caption), flags);
}

std::string SystemErrorText(std::int32_t code) {
  constexpr DWORD kLanguageCzechNeutral = 5;
  char buffer[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(code),
                                      kLanguageCzechNeutral, buffer, 255, nullptr);
  return length == 0 ? "Unknown error" : std::string(buffer);
}

int ShowSystemError(std::int32_t code) {
  if (code < 0) code = static_cast<std::int32_t>(GetLastError());
  return MsgBoxVar(Variant(IntToStr(code) + " - " + SystemErrorText(code)), Variant("System error"), 0);
}
