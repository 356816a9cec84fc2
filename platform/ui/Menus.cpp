#include "platform/ui/Menus.h"

#include "platform/ui/Forms.h"

TPopupMenu::TPopupMenu(QWidget* owner) : QMenu(owner) {}

TMenuItem::TMenuItem(TPopupMenu* menu) : QAction(menu), menu_(menu) {
  menu->items_.push_back(this);
  menu->addAction(this);
  QObject::connect(this, &QAction::triggered, this, [this] {
    ShowCheck();  // undoes Qt's own toggle of a checkable action
    if (OnClick) Application.Guarded([this] { OnClick(this); });
  });
}

void TMenuItem::SetCaption(const std::string& caption) {
  setText(ToQt(caption));
  setSeparator(caption == "-");
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  ShowCheck();
  if (!checked || !RadioItem) return;
  for (TMenuItem* other : menu_->items_)
    if (other != this && other->RadioItem && other->GroupIndex == GroupIndex && other->checked_) {
      other->checked_ = false;
      other->ShowCheck();
    }
}

void TMenuItem::ShowCheck() {
  // Only a ticked item is checkable, so an unticked one draws no empty box.
  if (checked_) setCheckable(true);
  setChecked(checked_);
  if (!checked_) setCheckable(false);
}
