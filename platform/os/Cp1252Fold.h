// The fixed character table behind CompareStringA / CompareStringW: code page 1252 decoding and the
// folds of the comparison flags. Only the comparison calls in WinApi.cpp use it.
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point of a code page 1252 byte; the five bytes the code page leaves undefined
// keep their own value.
char32_t Cp1252ToUnicode(unsigned char byte);

// The code points that a comparison under `flags` (NORM_* of WinApi.h) looks at: marks taken off
// letters (NORM_IGNORENONSPACE), letters lowercased (NORM_IGNORECASE), everything but letters and
// digits dropped (NORM_IGNORESYMBOLS). Kana type and width have nothing to fold in this repertoire.
std::u32string FoldCp1252(const std::string& text, std::uint32_t flags);
std::u32string FoldUtf16(const std::u16string& text, std::uint32_t flags);
