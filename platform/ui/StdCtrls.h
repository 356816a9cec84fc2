// The standard controls that the forms place, on Qt widgets. Places are in pixels in the parent's
// client area, as the form descriptions give them. Events are called with the control as sender;
// an exception from a handler ends in the application's exception box.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// The modifier keys held down with a key.
using TShiftState = Qt::KeyboardModifiers;
using TKeyEvent = std::function<void(TObject* sender, std::uint16_t& key, TShiftState shift)>;

// A label's text across the control (for a check box: its caption left or right of the box) and
// down it.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
// A control's border: none or a single line.
using TBorderStyle = TFormBorderStyle;

// What every control of a form description carries besides its widget.
class TControl : public TObject {
public:
  int Tag = 0;
};

// Sets a widget's place, tooltip, visibility, font (a family at a character height in pixels, the system's
// fixed-pitch font, or only a new height), text colour and background colour (clDefault leaves the
// widget's own).
void SetBounds(QWidget* w, int left, int top, int width, int height);
void SetHint(QWidget* w, const std::string& hint);
void SetVisible(QWidget* w, bool visible);
void SetFont(QWidget* w, const std::string& family, int pixels);
void SetFixedPitchFont(QWidget* w, int pixels);
void SetFontPixels(QWidget* w, int pixels);
void SetColors(QWidget* w, TColor text, TColor background);
// The controls take the focus with the Tab key in this order.
void SetTabOrder(std::initializer_list<QWidget*> controls);

// How a label shows a caption wider than itself: cut at its edge, or cut after the last whole
// character that fits with "…" for the rest.
enum TEllipsisPosition { epNone, epEndEllipsis };

// A label's text starts at its top left corner until aligned otherwise.
class TLabel : public QLabel, public TControl {
public:
  explicit TLabel(QWidget* parent);
  std::string Caption() const { return FromQt(caption_); }
  void SetCaption(const std::string& caption);
  // The caption as drawn: whole, or with an end ellipsis the part that fits and "…".
  std::string ShownText() const { return FromQt(text()); }
  void SetAlignment(TAlignment alignment);
  void SetLayout(TTextLayout layout);
  // With an end ellipsis, a caption that does not fit has its whole text as the hint, and none
  // while it fits.
  void SetEllipsisPosition(TEllipsisPosition position);
  // The user can select the shown text with the mouse (or all of it with Ctrl+A) and copy it with
  // Ctrl+C; on X the selection is also the primary selection. A selection that takes in the "…"
  // copies the caption to its end.
  void SetSelectable(bool selectable);
  TNotifyEvent OnDblClick;

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void ShowCaption();
  // The part of the caption that the selection of the shown text stands for.
  QString SelectedCaption() const;
  void OfferSelection() const;

  QString caption_;
  TEllipsisPosition ellipsis_ = epNone;
  // Where the "…" starts in the shown text; -1 while the caption shows whole.
  qsizetype ellipsisAt_ = -1;
};

class TEdit : public QLineEdit, public TControl {
public:
  explicit TEdit(QWidget* parent);
  void SetBounds(int left, int top, int width, int height) { ::SetBounds(this, left, top, width, height); }
  std::string Text() const { return FromQt(text()); }
  void SetText(const std::string& text) { setText(ToQt(text)); }
  void SetBorderStyle(TBorderStyle style) { setFrame(style != bsNone); }
  TNotifyEvent OnExit;
  TKeyEvent OnKeyUp;

protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
};

// The item list of a combo box, as a string list. Changing an item, inserting or deleting one
// leaves the box's edit text as it was and fires no change event.
class TComboItems : public TStrings {
public:
  explicit TComboItems(QComboBox* box) : box_(box) {}
  int GetCount() const override { return box_->count(); }
  std::string Get(int index) const override { return FromQt(box_->itemText(index)); }
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { box_->clear(); }
  // The combo box's own exact-match search, which ignores letter case.
  int IndexOf(const std::string& s) const override;

private:
  void KeepingEditText(const std::function<void()>& change);

  QComboBox* box_;
};

class TComboBox : public QComboBox, public TControl {
public:
  explicit TComboBox(QWidget* parent);
  std::string Text() const { return FromQt(currentText()); }
  void SetText(const std::string& text);
  TStrings& Items() { return items_; }
  TNotifyEvent OnChange;

private:
  TComboItems items_;
  bool settingText_ = false;
};

class TCheckBox : public QCheckBox, public TControl {
public:
  explicit TCheckBox(QWidget* parent);
  std::string Caption() const { return FromQt(text()); }
  void SetCaption(const std::string& caption) { setText(ToQt(caption)); }
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }
  // taRightJustify (the default) puts the caption right of the box, taLeftJustify left of it.
  void SetAlignment(TAlignment alignment);
};

class TButton : public QPushButton, public TControl {
public:
  explicit TButton(QWidget* parent);
  std::string Caption() const { return FromQt(text()); }
  void SetCaption(const std::string& caption) { setText(ToQt(caption)); }
  TNotifyEvent OnClick;
};

// A speed button never takes the focus.
class TSpeedButton : public QToolButton, public TControl {
public:
  explicit TSpeedButton(QWidget* parent);
  std::string Caption() const { return FromQt(text()); }
  void SetCaption(const std::string& caption) { setText(ToQt(caption)); }
  TNotifyEvent OnClick;
};

// A progress bar never takes the focus.
class TProgressBar : public QProgressBar, public TControl {
public:
  explicit TProgressBar(QWidget* parent);
  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  void SetMin(int min) { setMinimum(min); }
  void SetMax(int max) { setMaximum(max); }
  int Position() const { return value(); }
  void SetPosition(int position) { setValue(position); }
};
