// The message of an exception a call throws, for tests that compare error texts.
#pragma once

#include <string>

// The Message() of the Error that call throws, or "(no error)" when it throws none; any other
// exception passes through.
template <typename Error, typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const Error& e) {
    return e.Message();
  }
  return "(no error)";
}
