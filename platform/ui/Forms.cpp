#include "platform/ui/Forms.h"

#include "platform/os/Machine.h"
#include "platform/os/WinApi.h"
#include "platform/ui/QtText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// The box text for an exception that carries no message of its own.
const char* const kUnknownError = "Unknown error";

// The offscreen and minimal platforms keep no stack of windows, so they cannot raise one.
bool PlatformRaisesWindows() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

TApplication Application;
TScreen Screen;

// ProgramHalt does not derive from std::exception, so Guarded lets it pass instead of showing it
// in a message box.
void Halt(int exitCode) { throw ProgramHalt{exitCode}; }

// ---- TApplication -------------------------------------------------------------------------------

void TApplication::Run() {
  if (mainForm_) mainForm_->Show();
  while (!terminated_ && mainForm_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  DestroyForms();
  ThrowPendingHalt();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  ThrowPendingHalt();
}

void TApplication::ThrowPendingHalt() {
  if (!pendingHalt_) return;
  const ProgramHalt halt = *pendingHalt_;
  pendingHalt_.reset();  // handed on: whoever it reaches carries it on to Run
  throw halt;
}

std::string TApplication::Title() const {
  if (titleSet_) return title_;
  const std::string exe = ExeName();
  // A path like /opt/app/tool.exe gives tool.exe and then tool. Without a slash rfind gives npos,
  // and adding 1 wraps to 0, so the whole name is kept; without a dot nothing is cut.
  const std::string name = exe.substr(exe.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  // The flag, not an empty title_, tells whether a title was set, so an empty title can be chosen.
  titleSet_ = true;
}

std::string TApplication::ExeName() const { return CurrentMachine().ExecutablePath(); }

void TApplication::HandleException(const std::exception& error) { HandleException(std::string(error.what())); }

void TApplication::HandleException(const std::string& message) {
  std::string text = message;
  // Letters and digits sort above the full stop and get one added; a text that ends in a full
  // stop, an exclamation mark or a closing bracket stays as it is. The cast makes bytes from 0x80
  // up count as above it even where char is signed.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  const std::string caption = Title();
  MessageBoxExA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONHAND, 0);
}

void TApplication::Guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramHalt& halt) {
    // Unwinding through Qt is undefined, so the halt waits for Run (or the next ProcessMessages).
    if (!pendingHalt_) pendingHalt_ = halt;
    Terminate();
  } catch (const std::exception& error) {
    HandleException(error);
  } catch (...) {
    HandleException(kUnknownError);
  }
}

void TApplication::RemoveForm(TForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (mainForm_ == form) mainForm_ = nullptr;
}

// Free takes the form out of forms_ through its destructor, which is what ends this loop. The last
// element is read afresh each time, since OnDestroy handlers may create or free other forms.
void TApplication::DestroyForms() {
  while (!forms_.empty()) forms_.back()->Free();
}

// CreateForm calls this after OnCreate has run, so MainForm() is still null inside the first
// form's OnCreate.
void TApplication::Adopt(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

// ---- TScreen ------------------------------------------------------------------------------------

namespace {

QRect PrimaryGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QRect VirtualGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

int TScreen::DesktopWidth() const { return VirtualGeometry().width(); }
int TScreen::DesktopHeight() const { return VirtualGeometry().height(); }
int TScreen::Width() const { return PrimaryGeometry().width(); }
int TScreen::Height() const { return PrimaryGeometry().height(); }

// ---- TForm --------------------------------------------------------------------------------------

TForm::TForm() : QWidget(nullptr, Qt::Window) {
  // Qt must not delete the form on close, as its lifetime ends through Free.
  setAttribute(Qt::WA_DeleteOnClose, false);
  Application.AddForm(this);
}

TForm::~TForm() { Application.RemoveForm(this); }

void TForm::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

void TForm::BeforeDestruction() {
  if (OnDestroy) OnDestroy(this);
}

void TForm::Free() {
  Application.Guarded([this] { BeforeDestruction(); });
  delete this;
}

void TForm::Release() {
  // The form is the context object of the queued call, so Qt drops the call if the form is
  // destroyed first; a second Release does no harm.
  QMetaObject::invokeMethod(this, [this] { Free(); }, Qt::QueuedConnection);
}

void TForm::Show() {
  if (isVisible()) {
    if (PlatformRaisesWindows()) raise();
    activateWindow();
    return;
  }
  Application.Guarded([this] { DoShow(); });
  if (!shownBefore_ && Position == poScreenCenter) {
    const QRect screen = PrimaryGeometry();
    move(screen.left() + std::max(0, (screen.width() - Width()) / 2),
         screen.top() + std::max(0, (screen.height() - Height()) / 2));
  }
  shownBefore_ = true;
  ShowInState();
}

void TForm::ShowInState() {
  switch (hiddenState_) {
    case wsMinimized: showMinimized(); break;
    case wsMaximized: showMaximized(); break;
    default: showNormal(); break;
  }
}

void TForm::Hide() {
  // The state must be read before hide(), because WindowState returns hiddenState_ once the window
  // is invisible.
  hiddenState_ = WindowState();
  hide();
}

void TForm::Close() {
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // For the main form every action but caNone ends the program; the window is not hidden here, and
  // Run destroys it after the loop.
  if (Application.MainForm() == this) {
    Application.Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    // caFree ends here. Release is queued, so the form outlives the handler that called Close.
    default: Release(); break;
  }
}

std::string TForm::Caption() const { return FromQt(windowTitle()); }

void TForm::SetCaption(const std::string& caption) { setWindowTitle(ToQt(caption)); }

TWindowState TForm::WindowState() const {
  if (!isVisible()) return hiddenState_;
  // A window minimized from the maximized state can carry both Qt flags, so minimized is tested
  // first.
  if (isMinimized()) return wsMinimized;
  if (isMaximized()) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(int state) {
  // A value outside the three states is taken as normal.
  hiddenState_ = state == wsMinimized ? wsMinimized : state == wsMaximized ? wsMaximized : wsNormal;
  // On a hidden form the state just waits in hiddenState_ for the next Show.
  if (isVisible()) ShowInState();
}

void TForm::SetFormStyle(TFormStyle style) {
  formStyle_ = style;
  const bool wasVisible = isVisible();
  // New window flags hide the window; it comes back in the state it had, maximized included.
  hiddenState_ = WindowState();
  setWindowFlag(Qt::WindowStaysOnTopHint, style == fsStayOnTop);
  if (wasVisible) ShowInState();
}

void TForm::SetOuterSize(int width, int height) {
  // With a border, an outer size of 808 by 627 gives a client area of 800 by 600. The frame
  // depends on BorderStyle, which should therefore be set before this call.
  resize(std::max(width - FrameWidth(), 0), std::max(height - FrameHeight(), 0));
}

void TForm::SetOuterBounds(int left, int top, int width, int height) {
  move(left, top);
  SetOuterSize(width, height);
}

void TForm::SetMinimumOuterWidth(int width) { setMinimumWidth(std::max(width - FrameWidth(), 0)); }

std::vector<TForm*> TForm::MDIChildList() const {
  std::vector<TForm*> children;
  if (formStyle_ != fsMDIForm) return children;
  // The list is built anew on each call, so an index holds only until a form is created, destroyed
  // or restyled.
  for (TForm* form : Application.Forms())
    if (form->FormStyle() == fsMDIChild) children.push_back(form);
  return children;
}

QRect TForm::NormalRect() const {
  // While the window is minimized or maximized, its live geometry is not the normal one, so the
  // rectangle saved by changeEvent or SetNormalRect is returned.
  if (isVisible() && (isMinimized() || isMaximized())) return normalRect_;
  return QRect(pos(), QSize(Width(), Height()));
}

void TForm::SetNormalRect(const QRect& rect) {
  normalRect_ = rect;
  const QSize client(std::max(rect.width() - FrameWidth(), 0), std::max(rect.height() - FrameHeight(), 0));
  if (isVisible() && (isMinimized() || isMaximized())) {
    setGeometry(QRect(rect.topLeft(), client));
    return;
  }
  // move() places the frame while resize() sets the client area, which is why only the size has
  // the frame taken off.
  move(rect.topLeft());
  resize(client);
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TForm::Activate() {
  if (OnActivate) OnActivate(this);
}

bool TForm::CloseQuery() {
  // Without a handler the form may close.
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TForm::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TForm::DoExit() {
  if (OnExit) OnExit(this);
}

void TForm::changeEvent(QEvent* event) {
  // Qt's normalGeometry() is the client area once the window has been shown normally and the frame
  // position before that, so the normal rectangle is taken here as the window leaves the normal state.
  if (event->type() == QEvent::WindowStateChange &&
      !(static_cast<QWindowStateChangeEvent*>(event)->oldState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
    normalRect_ = QRect(pos(), QSize(Width(), Height()));
  QWidget::changeEvent(event);
}

void TForm::closeEvent(QCloseEvent* event) {
  // The close runs the form's own steps; Qt never hides or deletes the window by itself.
  event->ignore();
  Application.Guarded([this] { Close(); });
}

bool TForm::DeferPaint() {
  const qint64 sinceLast = lastPaint_.isValid() ? lastPaint_.elapsed() : PaintIntervalMs;
  if (sinceLast >= PaintIntervalMs) return false;
  if (!paintTimer_.isActive()) paintTimer_.start(static_cast<int>(PaintIntervalMs - sinceLast), this);
  return true;
}

void TForm::PaintNow() {
  // This paint also serves a postponed request, so its timer is stopped.
  paintTimer_.stop();
  lastPaint_.start();
  QEvent request(QEvent::UpdateRequest);
  // The base class is called directly: through TForm::event the request would be deferred again,
  // as lastPaint_ has just restarted.
  QWidget::event(&request);
}

void TForm::timerEvent(QTimerEvent* event) {
  if (event->timerId() != paintTimer_.timerId()) return QWidget::timerEvent(event);
  PaintNow();
}

bool TForm::event(QEvent* event) {
  if (event->type() == QEvent::UpdateRequest) {
    if (!DeferPaint()) PaintNow();
    return true;
  }
  // Activation stands for the focus entering the window, deactivation for it leaving.
  if (event->type() == QEvent::WindowActivate) Application.Guarded([this] {
      // Both steps share one guard, so an exception in Activate skips DoEnter.
      Activate();
      DoEnter();
    });
  if (event->type() == QEvent::WindowDeactivate) Application.Guarded([this] { DoExit(); });
  return QWidget::event(event);
}

// ---- Window placement ---------------------------------------------------------------------------

int GetWindowPlacement(TForm* window, WINDOWPLACEMENT* placement) {
  if (!window || !placement) return 0;
  const QRect rect = window->NormalRect();
  placement->flags = 0;
  switch (window->WindowState()) {
    case wsMinimized: placement->showCmd = SW_SHOWMINIMIZED; break;
    case wsMaximized: placement->showCmd = SW_SHOWMAXIMIZED; break;
    // Only a normal window reports SW_HIDE when hidden; one hidden while maximized still reports
    // SW_SHOWMAXIMIZED.
    default: placement->showCmd = window->isVisible() ? SW_SHOWNORMAL : SW_HIDE; break;
  }
  placement->ptMinPosition = {window->MinPosition.x(), window->MinPosition.y()};
  placement->ptMaxPosition = {window->MaxPosition.x(), window->MaxPosition.y()};
  // The right and bottom edges lie one past the last pixel, unlike QRect's own: left 100 and width
  // 808 give 908, and SetWindowPlacement gets 808 back by subtraction.
  placement->rcNormalPosition = {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
  return 1;
}

int SetWindowPlacement(TForm* window, const WINDOWPLACEMENT* placement) {
  if (!window || !placement) return 0;
  const RECT& r = placement->rcNormalPosition;
  window->SetNormalRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  window->MinPosition = QPoint(placement->ptMinPosition.x, placement->ptMinPosition.y);
  window->MaxPosition = QPoint(placement->ptMaxPosition.x, placement->ptMaxPosition.y);
  // SW_HIDE is the one show command acted on here; the others leave the window's state as it is.
  if (placement->showCmd == SW_HIDE && window->isVisible()) window->Hide();
  return 1;
}
