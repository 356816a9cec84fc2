// The standard controls that the forms place, on Qt widgets. Places are in pixels in the parent's
// client area, as the form descriptions give them. Events are called with the control as sender;
// an exception from a handler ends in the application's exception box.
#pragma once

#include "platform/rtl/Classes.h"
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
#include <string>

using TNotifyEvent = std::function<void(TObject* sender)>;
using TKeyEvent = std::function<void(TObject* sender, std::uint16_t& key, Qt::KeyboardModifiers shift)>;

// What every control of a form description carries besides its widget.
class TControl : public TObject {
public:
  int Tag = 0;
};

// Sets a widget's place, tooltip, font size in pixels, text colour and background colour
// (an invalid colour leaves the widget's own).
void SetBounds(QWidget* w, int left, int top, int width, int height);
void SetHint(QWidget* w, const std::string& hint);
void SetFontPixels(QWidget* w, int pixels);
void SetColors(QWidget* w, const QColor& text, const QColor& background);

class TLabel : public QLabel, public TControl {
public:
  explicit TLabel(QWidget* parent);
  std::string Caption() const { return FromQt(text()); }
  void SetCaption(const std::string& caption) { setText(ToQt(caption)); }
  TNotifyEvent OnDblClick;

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TEdit : public QLineEdit, public TControl {
public:
  explicit TEdit(QWidget* parent);
  void SetBounds(int left, int top, int width, int height) { ::SetBounds(this, left, top, width, height); }
  std::string Text() const { return FromQt(text()); }
  void SetText(const std::string& text) { setText(ToQt(text)); }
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
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }
};

class TButton : public QPushButton, public TControl {
public:
  explicit TButton(QWidget* parent);
  TNotifyEvent OnClick;
};

class TSpeedButton : public QToolButton, public TControl {
public:
  explicit TSpeedButton(QWidget* parent);
  TNotifyEvent OnClick;
};

class TProgressBar : public QProgressBar, public TControl {
public:
  explicit TProgressBar(QWidget* parent);
  int Position() const { return value(); }
  void SetPosition(int position) { setValue(position); }
};
