// The escape texts for each byte value of the system's code page (1252): HtmlEntities with the
// character entity references of HTML 4, TextEntities adding named escapes for control characters
// and ASCII punctuation. The settings module builds them at the end of its start-up and releases
// them at its shutdown; both are empty outside that span.
#pragma once

#include <array>
#include <string>

using EntityTable = std::array<std::string, 256>;

extern EntityTable HtmlEntities;
extern EntityTable TextEntities;

// Fills both tables; every byte without an escape stands for itself as a one-character string.
void BuildEntityTables();
// Empties all 512 strings, the text entries first.
void ReleaseEntityTables();
