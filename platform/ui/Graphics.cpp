/*
 * Turns a packed colour value into Qt's, testing the marks before unpacking the bytes.
 */
#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QPalette>

QColor ToQColor(TColor color) {
  if (color == clDefault) return QColor();
  if (color == clWindow) return QApplication::palette().color(QPalette::Base);
  return QColor(color & 0xFF, color >> 8 & 0xFF, color >> 16 & 0xFF);
}
