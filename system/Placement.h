// Window placement and the settings list: every first showing and every close of a window reloads
// SettingsList from the application settings file, so other windows' sections saved in between stay.
#pragma once

class TForm;

// Reloads SettingsList and restores the window's size, position and state from its section, pulled
// back onto the desktop. A null form only reloads the list. Throws on an unreadable file or a
// stored value that is no integer; nothing is applied then.
void RestoreFormPlacement(TForm* form);
// Reloads SettingsList and stores the window's placement keys; saves the file when writeFile.
void SaveFormPlacement(TForm* form, bool writeFile);
// Writes SettingsList to the application settings file; a failure is ignored.
void SaveSettingsList();
