// Popup menus and their items, on QMenu and QAction. An item's check mark changes only when the
// program sets it: a click fires OnClick and leaves the mark to the handler.
#pragma once

#include "platform/ui/StdCtrls.h"

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

class TMenuItem;

class TPopupMenu : public QMenu, public TObject {
public:
  explicit TPopupMenu(QWidget* owner);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(index); }

private:
  friend class TMenuItem;
  std::vector<TMenuItem*> items_;
};

class TMenuItem : public QAction, public TControl {
public:
  // Appends the item to the menu.
  explicit TMenuItem(TPopupMenu* menu);

  // The caption "-" makes the item a separator.
  std::string Caption() const { return FromQt(text()); }
  void SetCaption(const std::string& caption);
  bool IsLine() const { return isSeparator(); }
  bool Checked() const { return checked_; }
  // Ticking a radio item clears the other radio items of its group in the same menu.
  void SetChecked(bool checked);

  bool RadioItem = false;
  int GroupIndex = 0;
  int HelpContext = 0;
  TNotifyEvent OnClick;

private:
  void ShowCheck();

  TPopupMenu* menu_;
  bool checked_ = false;
};
