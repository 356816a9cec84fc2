/*
 * Fills two tables that give a replacement string for each character code, one with HTML entities
 * and one that escapes punctuation and control characters as well. The second starts as a copy of
 * the first and then has entries overwritten, so the build order matters. Both are shared globals
 * whose entries are empty until BuildEntityTables runs and again after ReleaseEntityTables.
 */
#include "system/EntityTables.h"

#include <cstddef>

EntityTable HtmlEntities;
EntityTable TextEntities;

namespace {

// The code is unsigned so that 128 fits and can index a table directly.
struct Escape {
  unsigned char code;
  const char* text;
};

constexpr Escape HtmlEscapes[] = {
    {34, "&quot;"}, {38, "&amp;"}, {60, "&lt;"}, {62, "&gt;"}, {128, "&euro;"},
};

// The HTML 4 entity names of the Latin-1 characters 160 to 255, in code order.
constexpr std::size_t Latin1First = 160;
// The position gives the code: "eacute" at index 73 stands for 160 + 73 = 233. A name added or
// dropped in the middle would shift all that follow.
constexpr const char* Latin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// NUL's escape has no semicolon, and the grave accent shares the acute accent's name.
constexpr Escape TextEscapes[] = {
    {0, "&NIL"},       {9, "&TAB;"},     {10, "&LF;"},      {13, "&CR;"},      {32, "&sp;"},
    {33, "&excl;"},    {35, "&nbr;"},    {36, "&usd;"},     {37, "&prc;"},     {39, "&apos;"},
    {40, "&lpar;"},    {41, "&rpar;"},   {42, "&ast;"},     {43, "&plus;"},    {44, "&com;"},
    {45, "&hyp;"},     {46, "&dot;"},    {47, "&sla;"},     {58, "&col;"},     {59, "&scol;"},
    {61, "&eq;"},      {63, "&quest;"},  {64, "&at;"},      {91, "&lsqbra;"},  {92, "&bslash;"},
    {93, "&rsqbra;"},  {94, "&caret;"},  {95, "&hobar;"},   {96, "&acute;"},   {123, "&lcubra;"},
    {124, "&vebar;"},  {125, "&rcubra;"}, {126, "&tilde;"},
};

// The array size is deduced, so a new row needs no count changed. Codes not listed keep their
// entry.
template <std::size_t N>
void SetEscapes(EntityTable& table, const Escape (&escapes)[N]) {
  for (const Escape& escape : escapes) table[escape.code] = escape.text;
}

void BuildHtmlEntities() {
  // Each code first stands for itself, and the later steps overwrite some of them. The length 1
  // makes the entry for code 0 a one-byte string rather than an empty one.
  for (std::size_t c = 0; c < HtmlEntities.size(); ++c) HtmlEntities[c] = std::string(1, static_cast<char>(c));
  SetEscapes(HtmlEntities, HtmlEscapes);
  for (std::size_t i = 0; i < std::size(Latin1Names); ++i)
    HtmlEntities[Latin1First + i] = std::string("&") + Latin1Names[i] + ";";
}

void Release(EntityTable& table) {
  // Swapping with an empty temporary gives the memory back, while clear() may keep the capacity.
  for (std::string& entry : table) std::string().swap(entry);
}

}  // namespace

// Each entry is assigned anew, so the tables can be built again after a release.
void BuildEntityTables() {
  BuildHtmlEntities();
  TextEntities = HtmlEntities;
  // Must follow the copy, which would undo it. Code 33 becomes "&excl;" here but stays "!" in
  // HtmlEntities, while 38 is "&amp;" in both.
  SetEscapes(TextEntities, TextEscapes);
}

void ReleaseEntityTables() {
  Release(TextEntities);
  Release(HtmlEntities);
}
