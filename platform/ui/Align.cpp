#include "platform/ui/Align.h"

#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

const char* const kLayoutName = "pelmora-align-layout";

// Watches a parent's resizes and places its aligned children and those that keep their right gap.
class AlignLayout : public QObject {
public:
  explicit AlignLayout(QWidget* parent) : QObject(parent), parent_(parent) {
    setObjectName(kLayoutName);
    parent->installEventFilter(this);
  }

  static AlignLayout* Of(const QWidget* parent) {
    if (!parent) return nullptr;
    // The class has no Q_OBJECT macro, so the child is found by name as a plain QObject and then
    // cast. Searching direct children only keeps the layout of a nested parent from being taken
    // for this one.
    return dynamic_cast<AlignLayout*>(parent->findChild<QObject*>(kLayoutName, Qt::FindDirectChildrenOnly));
  }
  static AlignLayout& Ensure(QWidget* parent) {
    if (AlignLayout* layout = Of(parent)) return *layout;
    return *new AlignLayout(parent);
  }

  void Set(QWidget* control, TAlign align) {
    // A known control keeps its place in the order. With alNone its entry stays too, but Realign
    // passes over it and its strip goes to the others.
    if (Aligned* known = Find(control)) known->align = align;
    else aligned_.push_back({control, align});
    Realign();
  }

  TAlign Get(const QWidget* control) {
    const Aligned* known = Find(control);
    return known ? known->align : alNone;
  }

  void KeepRightGap(QWidget* control, bool stretch) {
    rightGapped_.push_back({control, stretch, parent_->width() - control->geometry().right() - 1});
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent_ && event->type() == QEvent::Resize) Realign();
    return false;
  }

private:
  struct Aligned {
    QPointer<QWidget> control;
    TAlign align;
  };
  struct RightGapped {
    QPointer<QWidget> control;
    bool stretch;
    int rightGap;
  };

  Aligned* Find(const QWidget* control) {
    for (Aligned& a : aligned_)
      if (a.control == control) return &a;
    return nullptr;
  }

  void Realign() {
    QRect free = parent_->contentsRect();
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient})
      for (const Aligned& a : aligned_)
        if (a.align == align && a.control && a.control->isVisibleTo(parent_)) Place(*a.control, align, free);
    for (const RightGapped& r : rightGapped_) {
      if (!r.control) continue;
      const QRect g = r.control->geometry();
      const int right = parent_->width() - r.rightGap;
      if (r.stretch) r.control->setGeometry(g.left(), g.top(), std::max(right - g.left(), 0), g.height());
      else r.control->move(right - g.width(), g.top());
    }
  }

  // Gives the control its strip of the free rectangle and takes the strip out of it.
  static void Place(QWidget& control, TAlign align, QRect& free) {
    const int freeWidth = std::max(free.width(), 0), freeHeight = std::max(free.height(), 0);
    const int w = control.width(), h = control.height();
    switch (align) {
      case alTop:
        control.setGeometry(free.left(), free.top(), freeWidth, h);
        free.setTop(free.top() + h);
        break;
      case alBottom:
        control.setGeometry(free.left(), free.bottom() + 1 - h, freeWidth, h);
        // With free rows 0 to 99 and h 20, the control takes rows 80 to 99 and the free bottom
        // becomes 79.
        free.setBottom(free.bottom() - h);
        break;
      case alLeft:
        control.setGeometry(free.left(), free.top(), w, freeHeight);
        free.setLeft(free.left() + w);
        break;
      case alRight:
        control.setGeometry(free.right() + 1 - w, free.top(), w, freeHeight);
        free.setRight(free.right() - w);
        break;
      case alClient:
        control.setGeometry(free.left(), free.top(), freeWidth, freeHeight);
        break;
      case alNone: break;
    }
  }

  QWidget* parent_;
  std::vector<Aligned> aligned_;
  std::vector<RightGapped> rightGapped_;
};

}  // namespace

void SetAlign(QWidget* control, TAlign align) {
  if (QWidget* parent = control->parentWidget()) AlignLayout::Ensure(parent).Set(control, align);
}

TAlign GetAlign(const QWidget* control) {
  AlignLayout* layout = AlignLayout::Of(control->parentWidget());
  return layout ? layout->Get(control) : alNone;
}

void StretchWithParent(QWidget* control) {
  if (QWidget* parent = control->parentWidget()) AlignLayout::Ensure(parent).KeepRightGap(control, true);
}

void AnchorRight(QWidget* control) {
  if (QWidget* parent = control->parentWidget()) AlignLayout::Ensure(parent).KeepRightGap(control, false);
}
