// Settings text: INI text held in a string list, searched by section and key, read and written as
// typed values, and lists stored as numbered keys (Name#0, Name#1, ...). The operations keep no
// state between calls, never touch a file and scan the lines from the top each time.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>

// IniFindKey
constexpr std::uint8_t IniColonSep = 0x01;       // ":" separates name and value too
constexpr std::uint8_t IniSectTrimRight = 0x02;  // a section ends only at a "[" in column 1
constexpr std::uint8_t IniKeyTrimLeft = 0x04;    // blanks before a key name are ignored
constexpr std::uint8_t IniWholeLineKey = 0x08;   // a line without separator is a key name
// IniReadValue, IniWriteValue
constexpr std::uint8_t IniNoComment = 0x01;      // ";" starts no comment: the value runs to the line end
// IniReadList, IniWriteList
constexpr std::uint8_t IniListObjects = 0x40;    // values carry the entry's integer: "text | 7"
constexpr std::uint8_t IniListKeepStale = 0x80;  // numbered keys beyond the written list stay

// The line index of the Occurrence-th key Key in Section (0 and 1 both mean the first), or
//  -1 section found but not the key, -2 section not found (or a head without headers), -3 no list.
// [sectStart, sectEnd) is the section's line range; sepPos the 1-based separator position in the
// key line. An empty Key makes it a section lookup.
std::int32_t IniFindKey(const TStrings* list, const std::string& section, const std::string& key,
                        std::int32_t occurrence, std::int32_t& sectStart, std::int32_t& sectEnd,
                        std::int32_t& sepPos, std::uint8_t flags);

// The key's value converted to varType (negative: Default's type), or Default when the key is missing.
// Throws EConvertError when the value text does not convert.
Variant IniReadValue(const TStrings* list, const std::string& section, const std::string& key,
                     const Variant& defaultValue, std::int32_t varType, std::uint8_t flags,
                     std::int32_t occurrence);

// Replaces the key's value in place (keeping its comment's column), or adds the key, or adds the
// section and the key. False, with nothing changed, when there is no list or the value's text holds
// a CR or LF (it would split its line).
bool IniWriteValue(TStrings* list, const std::string& section, const std::string& key, const Variant& value,
                   std::uint8_t flags, std::int32_t occurrence);

// Appends the entries of list `name` to items; returns how many it appended.
std::int32_t IniReadList(const TStrings* list, const std::string& section, const std::string& name,
                         TStrings& items, std::uint8_t flags);

// Writes items as list `name` and, unless IniListKeepStale, deletes the numbered keys beyond it.
// An entry holding a CR or LF is left out and the next entry takes its number.
void IniWriteList(TStrings* list, const std::string& section, const std::string& name, const TStrings& items,
                  std::uint8_t flags);
