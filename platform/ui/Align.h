// Alignment of controls to the edges of their parent, as the form descriptions give it: the parent's
// client area is shared out, on every resize of the parent, first to the controls aligned to the top,
// then bottom, left, right, and last to the one that fills what is left. Controls of one alignment
// take their place in the order they were given it, from the edge inwards.
#pragma once

#include <QWidget>

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Aligns a control inside its parent's contents rectangle and lays the parent out at once; alNone
// leaves the control where it is from then on.
void SetAlign(QWidget* control, TAlign align);
TAlign GetAlign(const QWidget* control);
// Keep a control's right edge at its present distance from its parent's right edge, on every
// resize of the parent: the one stretches the control with the parent's width, the other moves it.
void StretchWithParent(QWidget* control);
void AnchorRight(QWidget* control);
