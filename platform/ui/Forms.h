// The class library's window life on Qt Widgets: the application object with its message loop and
// default exception box, the screen, and TForm with the showing, activation, close and destruction
// steps that the system's windows override. Every entry from Qt into a form is guarded, so an
// exception from the system's code, of any type, ends in the exception box instead of unwinding
// through Qt; a Halt there ends the program once control is back in Run.
#pragma once

#include "platform/rtl/Classes.h"

#include <QBasicTimer>
#include <QCursor>
#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poScreenCenter };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TForm;

// Ends the program at once with an exit code; main catches it and runs the started modules'
// shutdowns.
struct ProgramHalt {
  int exitCode = 0;
};
[[noreturn]] void Halt(int exitCode);

class TApplication {
public:
  void Initialize() {}
  // Creates a form (the first one created becomes the main window) and stores it in `variable`.
  template <class T>
  void CreateForm(T*& variable);
  // Shows the main window and runs the message loop until Terminate, then destroys the forms
  // still there, newest first.
  // Rethrows a Halt that a handler called, once the forms are destroyed.
  void Run();
  // Rethrows a Halt that a handler called meanwhile, so the work that passes messages ends too.
  void ProcessMessages();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // The executable's file name without its extension until a title is set.
  std::string Title() const;
  void SetTitle(const std::string& title);
  std::string ExeName() const;
  TForm* MainForm() const { return mainForm_; }

  // The default exception box: the message with a full stop added, an OK button, the title as caption.
  void HandleException(const std::exception& error);
  void HandleException(const std::string& message);
  // Runs f; whatever it throws goes to HandleException (an exception of no std::exception type with
  // a generic text), except a ProgramHalt, which terminates the application and is kept for Run.
  void Guarded(const std::function<void()>& f);

  // Forms register themselves at construction and leave at destruction.
  void AddForm(TForm* form) { forms_.push_back(form); }
  void RemoveForm(TForm* form);
  const std::vector<TForm*>& Forms() const { return forms_; }
  void DestroyForms();

private:
  void Adopt(TForm* form);

  void ThrowPendingHalt();

  std::string title_;
  bool titleSet_ = false;
  bool terminated_ = false;
  std::optional<ProgramHalt> pendingHalt_;
  TForm* mainForm_ = nullptr;
  std::vector<TForm*> forms_;
};
extern TApplication Application;

class TScreen {
public:
  // The virtual desktop over all screens.
  int DesktopWidth() const;
  int DesktopHeight() const;
  // The primary screen.
  int Width() const;
  int Height() const;
  std::map<int, QCursor> Cursors;
};
extern TScreen Screen;

// A window paints at most once per this interval: a long job that passes messages after every step
// would otherwise repaint a label it changes there hundreds of times a second.
constexpr int PaintIntervalMs = 20;

// A top-level window. Construct it with NewForm (or Application.CreateForm) so that OnCreate fires
// once the whole object exists; end it with Free or Release, never with delete.
class TForm : public QWidget, public TObject {
public:
  TForm();
  ~TForm() override;

  virtual void AfterConstruction();   // fires OnCreate
  virtual void BeforeDestruction();   // fires OnDestroy
  void Free();                        // BeforeDestruction, then the object is gone
  void Release();                     // Free once the current event has been handled

  void Show();
  void Hide();
  void Close();
  // Whether the window may close; Close asks it first.
  virtual bool CloseQuery();
  bool Visible() const { return isVisible(); }

  std::string Name;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  TWindowState WindowState() const;
  void SetWindowState(int state);
  TFormBorderStyle BorderStyle = bsSizeable;
  TPosition Position = poDesigned;
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  // The MDI children of an MDI frame window: the application's fsMDIChild forms, oldest first.
  int MDIChildCount() const { return static_cast<int>(MDIChildList().size()); }
  TForm* MDIChildren(int index) const { return MDIChildList().at(index); }
  // The outer size: the client area with the frame that the placement keys count in.
  int Width() const { return QWidget::width() + FrameWidth(); }
  int Height() const { return QWidget::height() + FrameHeight(); }
  // The client area, where the controls are placed.
  int ClientWidth() const { return QWidget::width(); }
  int ClientHeight() const { return QWidget::height(); }
  // Qt's width() and height() are the client size; on a form say which size is meant.
  int width() const = delete;
  int height() const = delete;
  void SetOuterSize(int width, int height);
  void SetOuterBounds(int left, int top, int width, int height);
  void SetMinimumOuterWidth(int width);
  // The normal rectangle, and the minimized and maximized positions, as the placement calls see them.
  QRect NormalRect() const;
  void SetNormalRect(const QRect& rect);
  QPoint MinPosition{-1, -1};
  QPoint MaxPosition{-1, -1};

  TNotifyEvent OnCreate, OnShow, OnActivate, OnDestroy, OnEnter, OnExit;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

protected:
  virtual void DoShow();
  virtual void Activate();
  virtual void DoClose(TCloseAction& action);
  virtual void DoEnter();
  virtual void DoExit();

  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool event(QEvent* event) override;

private:
  void ShowInState();
  // Whether a paint request comes too soon after the last paint; it is then put off to the next slot.
  bool DeferPaint();
  void PaintNow();
  std::vector<TForm*> MDIChildList() const;
  int FrameWidth() const { return BorderStyle == bsNone ? 0 : 8; }
  int FrameHeight() const { return BorderStyle == bsNone ? 0 : 27; }

  QRect normalRect_;  // the normal rectangle while the window shows minimized or maximized

  bool shownBefore_ = false;
  TWindowState hiddenState_ = wsNormal;
  TFormStyle formStyle_ = fsNormal;
  QElapsedTimer lastPaint_;
  QBasicTimer paintTimer_;
};

template <class T, class... Args>
T* NewForm(Args&&... args) {
  T* form = new T(std::forward<Args>(args)...);
  form->AfterConstruction();
  return form;
}

template <class T>
void TApplication::CreateForm(T*& variable) {
  variable = NewForm<T>();
  Adopt(variable);
}

// The window placement record and calls, on a form's window (HWND is the TForm).
struct POINT {
  std::int32_t x = 0, y = 0;
};
struct RECT {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct WINDOWPLACEMENT {
  std::uint32_t length = 0;
  std::uint32_t flags = 0;
  std::uint32_t showCmd = 0;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
constexpr std::uint32_t SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3;
int GetWindowPlacement(TForm* window, WINDOWPLACEMENT* placement);
int SetWindowPlacement(TForm* window, const WINDOWPLACEMENT* placement);
