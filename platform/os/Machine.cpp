#include "platform/os/Machine.h"

#include "platform/os/WinApi.h"
#include "platform/rtl/PosixFiles.h"
#include "platform/ui/QtText.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <sys/statfs.h>
#include <sys/sysinfo.h>
#include <vector>

namespace {

// A box whose Escape and close button answer only when it has a Cancel button or a lone OK,
// as the system's own box does. Its text can be selected with the mouse; Ctrl+C copies the
// selected part, or else the whole box as the system's box copies it: the title, the text and
// the buttons between dashed lines.
class SystemMessageBox : public QMessageBox {
public:
  bool escapable = false;
  std::vector<QAbstractButton*> buttonsInOrder;

  void MakeTextSelectable() {
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (auto* label = findChild<QLabel*>("qt_msgbox_label")) label->installEventFilter(this);
  }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      QGuiApplication::clipboard()->setText(WholeText());
      return;
    }
    if (event->key() == Qt::Key_Escape && !escapable) return;
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (!escapable) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }
  // The label takes Ctrl+C once clicked, and copies nothing when nothing is selected.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto* label = qobject_cast<QLabel*>(watched);
    if (label && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) &&
        !label->hasSelectedText()) {
      QGuiApplication::clipboard()->setText(WholeText());
      return true;
    }
    return QMessageBox::eventFilter(watched, event);
  }

private:
  QString WholeText() const {
    const QString rule = QStringLiteral("---------------------------\n");
    QString buttons;
    for (const QAbstractButton* b : buttonsInOrder) buttons += QString(b->text()).remove(QLatin1Char('&')) + "   ";
    return rule + windowTitle() + "\n" + rule + text() + "\n" + rule + buttons + "\n" + rule;
  }
};

// The platform shows the program's name for an empty title; a blank one keeps the title bar empty.
void KeepTitleBarEmpty(QWidget& window) {
  window.winId();  // the native window exists from here on
  window.windowHandle()->setTitle(QStringLiteral(" "));
}

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int id;
};

// The order of each row matters, since the default button is chosen by its index. No row is empty,
// so size() - 1 cannot wrap. Retry and Ignore stand in for "try again" and "continue", which is
// why ids are kept apart from Qt's buttons.
std::vector<ButtonSpec> ButtonsOf(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_CANCELTRYCONTINUE: return {{QMessageBox::Cancel, IDCANCEL}, {QMessageBox::Retry, IDTRYAGAIN}, {QMessageBox::Ignore, IDCONTINUE}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Reads name, number and unit in threes and stops at the first entry that breaks this pattern. The
// number is in KiB, hence the factor; 0 means not found and sends the caller to its fallback.
std::uint64_t MemAvailableFromProc() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit)
    if (key == "MemAvailable:") return kib * 1024;
  return 0;
}

class PosixMachine : public Machine {
public:
  int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    SystemMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQt(text));
    box.MakeTextSelectable();
    box.setWindowTitle(ToQt(caption));
    if (caption.empty()) KeepTitleBarEmpty(box);
    box.setIcon(IconOf(flags));
    const std::vector<ButtonSpec> buttons = ButtonsOf(flags);
    QMessageBox::StandardButtons standard;
    for (const ButtonSpec& b : buttons) standard |= b.button;
    box.setStandardButtons(standard);
    for (const ButtonSpec& b : buttons) box.buttonsInOrder.push_back(box.button(b.button));
    const std::size_t defaultIndex = std::min<std::size_t>((flags & MB_DEFMASK) >> 8, buttons.size() - 1);
    box.setDefaultButton(buttons[defaultIndex].button);
    for (const ButtonSpec& b : buttons)
      if (b.id == IDCANCEL) box.setEscapeButton(b.button);
    if (buttons.size() == 1) box.setEscapeButton(buttons[0].button);
    box.escapable = box.escapeButton() != nullptr;
    box.exec();
    for (const ButtonSpec& b : buttons)
      if (box.clickedButton() == box.button(b.button)) return b.id;
    return 0;
  }

  std::uint64_t AvailablePhysicalMemory() override {
    if (const std::uint64_t available = MemAvailableFromProc()) return available;
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // Widened before multiplying, because freeram counts units of mem_unit bytes.
    return static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
  }

  unsigned DriveType(const std::string& path) override {
    struct statfs fs {};
    if (path.empty() || Posix::Statfs(path, fs) != 0) return DRIVE_NO_ROOT_DIR;
    constexpr long kIso9660 = 0x9660, kUdf = 0x15013346;
    if (fs.f_type == kIso9660 || fs.f_type == kUdf) return DRIVE_CDROM;
    return DRIVE_FIXED;
  }

  std::string ExecutablePath() override {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
  }

  bool UserName(std::string& name) override {
    passwd entry {};
    passwd* result = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result) return false;
    // pw_name points into buffer, so it must be copied before returning.
    name = entry.pw_name;
    return true;
  }

  bool HostName(std::string& name) override {
    // Zero filled and passed one byte short, so a truncated name still ends in NUL.
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return false;
    name = buffer;
    return true;
  }

  std::string TempFolder() override {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    return error ? std::string() : WithTrailingSlash(temp.string());
  }

  std::string ConfigFolder() override {
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME: "/root" gives "/root/.config/".
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return WithTrailingSlash(xdg);
    const char* home = std::getenv("HOME");
    return home && *home ? WithTrailingSlash(std::string(home) + "/.config") : std::string();
  }

  std::string SearchPathVariable() override {
    const char* path = std::getenv("PATH");
    return path ? path : "";
  }

  bool ChooseOpenFile(std::string& fileName) override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QFileDialog dialog(nullptr);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setWindowModality(Qt::ApplicationModal);
    const QString start = ToQt(fileName);
    if (!start.isEmpty()) dialog.selectFile(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = FromQt(dialog.selectedFiles().front());
    return true;
  }

private:
  static std::string WithTrailingSlash(std::string folder) {
    // An empty folder becomes "/", so callers return their failures without coming through here.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
  }
};

// Not owned; null selects the default machine.
Machine* g_current = nullptr;

}  // namespace

Machine& DefaultMachine() {
  static PosixMachine machine;
  return machine;
}

Machine& CurrentMachine() { return g_current ? *g_current : DefaultMachine(); }

// Scopes may nest but must end in reverse order, since each restores the pointer it found. The
// machine must outlive its scope.
ScopedMachine::ScopedMachine(Machine& machine) : previous_(g_current) { g_current = &machine; }

ScopedMachine::~ScopedMachine() { g_current = previous_; }
