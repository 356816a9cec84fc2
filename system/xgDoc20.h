// The base window of every window of the system. On the first showing it restores the placement
// and calls the first-show hook (OnEnter); once per showing, on a close or else at destruction, it
// stores the placement, calls the close hook (OnExit) and writes the settings file. It keeps the
// derived window's global variable pointing at the live instance.
#pragma once

#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <cstdint>

// The address of a global variable that holds a window of some derived class.
class FormVariable {
public:
  FormVariable() = default;
  template <class T>
  explicit FormVariable(T** variable)
      : variable_(variable),
        get_([](void* v) -> TForm* { return *static_cast<T**>(v); }),
        set_([](void* v, TForm* form) { *static_cast<T**>(v) = static_cast<T*>(form); }) {}

  explicit operator bool() const { return variable_ != nullptr; }
  bool Holds(const TForm* form) const { return variable_ && get_(variable_) == form; }
  void Store(TForm* form) const { set_(variable_, form); }

private:
  void* variable_ = nullptr;
  TForm* (*get_)(void*) = nullptr;
  void (*set_)(void*, TForm*) = nullptr;
};

class TDocCsu : public TForm {
public:
  TDocCsu();
  ~TDocCsu() override;

  TEdit* xDDE;
  // 0 first showing not completed, 1 shown; +100 once the state is saved since the last showing.
  std::uint8_t nShowState = 0;
  std::uint8_t nOptions = 0;  // bit 0: a close hides the window instead of freeing it
  bool bBusy = false;
  FormVariable pFormVar;

  // Stores placement and field values and writes the settings file, at most once per showing.
  virtual void SaveState();
  bool CloseQuery() override;
  void BeforeDestruction() override;

protected:
  void DoShow() override;
  void Activate() override;
  void DoClose(TCloseAction& action) override;
  // Focus changes never fire the hooks.
  void DoEnter() override {}
  void DoExit() override {}
};

constexpr std::uint8_t bKeepOnClose = 0x01;
