// The one conversion between the system's 8-bit strings and Qt's text. Linux names are bytes, not
// text, so any byte string comes back unchanged: valid UTF-8 shows as its characters, and every
// other byte as a private-use character (U+F780 to U+F7FF) that converts back to that byte.
#pragma once

#include <QString>

#include <string>

QString ToQt(const std::string& s);
std::string FromQt(const QString& s);
