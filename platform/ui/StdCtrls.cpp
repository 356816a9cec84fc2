/*
 * Fits Qt widgets to the library's control interface: text crosses through ToQt and FromQt, and
 * what the user does reaches the program's handlers through Application.Guarded. A label keeps its
 * full caption apart from the text it shows, and works the shown text out again whenever the
 * caption, ellipsis mode, size or font changes. A combo box keeps the program's own changes from
 * firing OnChange, by blocked signals for edits of its items and by a flag for SetText.
 */
#include "platform/ui/StdCtrls.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>

void SetBounds(QWidget* w, int left, int top, int width, int height) { w->setGeometry(left, top, width, height); }

void SetHint(QWidget* w, const std::string& hint) { w->setToolTip(ToQt(hint)); }

void SetVisible(QWidget* w, bool visible) { w->setVisible(visible); }

void SetFont(QWidget* w, const std::string& family, int pixels) {
  QFont font(ToQt(family));
  font.setPixelSize(pixels);
  w->setFont(font);
}

void SetFixedPitchFont(QWidget* w, int pixels) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(pixels);
  w->setFont(font);
}

void SetFontPixels(QWidget* w, int pixels) {
  // Starts from the widget's present font, so only the height changes.
  QFont font = w->font();
  font.setPixelSize(pixels);
  w->setFont(font);
}

void SetColors(QWidget* w, TColor textColor, TColor backgroundColor) {
  const QColor text = ToQColor(textColor), background = ToQColor(backgroundColor);
  // An invalid colour is skipped, so clDefault keeps what the palette already holds, including a
  // colour set here earlier.
  QPalette palette = w->palette();
  if (text.isValid()) {
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
  }
  if (background.isValid()) {
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    // Without this a plain child widget such as a label would not paint the new background.
    w->setAutoFillBackground(true);
  }
  w->setPalette(palette);
}

void SetTabOrder(std::initializer_list<QWidget*> controls) {
  QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    // Links neighbours pair by pair: for a, b, c it calls (a, b), then (b, c).
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  // A caption with markup such as "<b>" shows as written.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = ToQt(caption);
  ShowCaption();
}

void TLabel::SetEllipsisPosition(TEllipsisPosition position) {
  ellipsis_ = position;
  ShowCaption();
}

void TLabel::SetSelectable(bool selectable) {
  setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
  // The toolkit's menu would copy the shown text, "…" and all.
  setContextMenuPolicy(selectable ? Qt::NoContextMenu : Qt::DefaultContextMenu);
}

// Always cuts caption_, not the text on show, so a label that grows again gets its lost characters
// back.
void TLabel::ShowCaption() {
  const QString shown = ellipsis_ == epEndEllipsis
                            ? fontMetrics().elidedText(caption_, Qt::ElideRight, contentsRect().width() - 2 * margin())
                            : caption_;
  ellipsisAt_ = -1;
  if (shown != caption_) {
    // The toolkit's "…", or three dots where the font has no such character.
    const qsizetype dots = shown.endsWith(QChar(0x2026)) ? 1 : 3;
    ellipsisAt_ = 0;
    // Counts the characters both texts share before the dots. "Hello world" shown as "Hello…" has
    // 6 - 1 = 5 to compare and all match, so ellipsisAt_ is 5. An empty shown text gives a
    // negative count, and the mark stays 0.
    const qsizetype kept = std::min(shown.size() - dots, caption_.size());
    while (ellipsisAt_ < kept && shown[ellipsisAt_] == caption_[ellipsisAt_]) ++ellipsisAt_;
  }
  if (ellipsis_ == epEndEllipsis) setToolTip(ellipsisAt_ >= 0 ? caption_ : QString());
  if (shown != text()) setText(shown);
}

// Before the ellipsis, shown and caption offsets agree. With "Hello world" shown as "Hello…",
// selecting offsets 1 to 4 gives "ell", while 3 to 6 takes in the "…" and gives "lo world". The
// min handles a selection that starts inside three separate dots.
QString TLabel::SelectedCaption() const {
  const qsizetype start = selectionStart();
  if (start < 0) return {};
  const qsizetype end = start + selectedText().size();
  if (ellipsisAt_ < 0 || end <= ellipsisAt_) return caption_.mid(start, end - start);
  return caption_.mid(std::min(start, ellipsisAt_));
}

// The toolkit offers the shown text; the caption's part replaces it.
void TLabel::OfferSelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (hasSelectedText() && clipboard->supportsSelection()) clipboard->setText(SelectedCaption(), QClipboard::Selection);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  OfferSelection();
}

void TLabel::keyPressEvent(QKeyEvent* event) {
  // Copy is handled here because QLabel would put the shown text on the clipboard.
  if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
    QGuiApplication::clipboard()->setText(SelectedCaption());
    event->accept();
    return;
  }
  // QLabel makes the selection for Ctrl+A, so it has to run before the selection is offered.
  QLabel::keyPressEvent(event);
  if (event->matches(QKeySequence::SelectAll)) OfferSelection();
}

void TLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ShowCaption();
}

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) ShowCaption();
}

void TLabel::SetAlignment(TAlignment alignment) {
  const Qt::Alignment across = alignment == taRightJustify ? Qt::AlignRight
                               : alignment == taCenter     ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
  // Replaces the horizontal half only, so SetLayout and SetAlignment can be called in either
  // order.
  setAlignment(across | (this->alignment() & Qt::AlignVertical_Mask));
}

void TLabel::SetLayout(TTextLayout layout) {
  const Qt::Alignment down = layout == tlCenter ? Qt::AlignVCenter : layout == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
  setAlignment((alignment() & Qt::AlignHorizontal_Mask) | down);
}

void TLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  if (OnDblClick) Application.Guarded([this] { OnDblClick(this); });
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (OnExit) Application.Guarded([this] { OnExit(this); });
}

void TEdit::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
  if (!OnKeyUp) return;
  std::uint16_t key = static_cast<std::uint16_t>(event->key());
  const Qt::KeyboardModifiers shift = event->modifiers();
  Application.Guarded([this, &key, shift] { OnKeyUp(this, key, shift); });
}

void TComboItems::Put(int index, const std::string& s) {
  KeepingEditText([&] { box_->setItemText(index, ToQt(s)); });
}

void TComboItems::Insert(int index, const std::string& s) {
  KeepingEditText([&] { box_->insertItem(index, ToQt(s)); });
}

void TComboItems::Delete(int index) {
  KeepingEditText([&] { box_->removeItem(index); });
}

// Qt makes the first item inserted into an empty box its current one, and moves the current item
// when it is removed or renamed, copying that item into the edit text each time.
void TComboItems::KeepingEditText(const std::function<void()>& change) {
  // Signals stay blocked until the text is back in place, so neither Qt's change of the edit text
  // nor its restoring reaches OnChange.
  const QSignalBlocker quiet(box_);
  const QString text = box_->currentText();
  change();
  if (box_->currentText() != text) box_->setEditText(text);
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent), items_(this) {
  setEditable(true);
  // Otherwise Enter would add the typed text to the list.
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(8);
  QObject::connect(this, &QComboBox::editTextChanged, this, [this] {
    if (OnChange && !settingText_) Application.Guarded([this] { OnChange(this); });
  });
  // Also fires when the user picks the item that is already current, where the edit text does not
  // change.
  QObject::connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
    if (OnChange) Application.Guarded([this] { OnChange(this); });
  });
}

void TComboBox::SetText(const std::string& text) {
  // The connected lambda runs inside setEditText, so it still sees the flag set.
  settingText_ = true;
  setEditText(ToQt(text));
  settingText_ = false;
}

int TComboItems::IndexOf(const std::string& s) const {
  // Returns the first match, so of duplicates the lowest index; -1 when there is none.
  const QString wanted = ToQt(s);
  for (int i = 0; i < box_->count(); ++i)
    if (box_->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TCheckBox::SetAlignment(TAlignment alignment) {
  // A right-to-left layout moves the box to the right of its caption; taCenter is treated like
  // taRightJustify.
  setLayoutDirection(alignment == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  QObject::connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) Application.Guarded([this] { OnClick(this); });
  });
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  // A click leaves the focus where it is, so an edit being filled in does not get its OnExit.
  setFocusPolicy(Qt::NoFocus);
  QObject::connect(this, &QToolButton::clicked, this, [this] {
    if (OnClick) Application.Guarded([this] { OnClick(this); });
  });
}

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setFocusPolicy(Qt::NoFocus);
}
