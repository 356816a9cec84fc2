// Window placement and the settings list: every first showing and every close of a window reloads
// SettingsList from the application settings file, so other windows' sections saved in between stay.
#pragma once

class TForm;

// Reloads SettingsList and restores the window's size, position and state from its section, the
// size no larger than the desktop, pulled back onto the desktop. A null form only reloads the list.
// Throws EFOpenError on an unreadable file, with nothing applied. A stored value that is no integer
// costs only itself: it keeps the window's current value, the others are applied, and its
// EConvertError is thrown afterwards.
void RestoreFormPlacement(TForm* form);
// Reloads SettingsList and stores the window's placement keys; saves the file when writeFile.
void SaveFormPlacement(TForm* form, bool writeFile);
// Writes SettingsList to the application settings file; a failure is ignored.
void SaveSettingsList();
