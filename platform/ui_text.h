#pragma once
// The host's texts as the window shows them: Japanese as written, or through Qt's translation
// system in the language chosen at start.

#include <QString>

// Each line, and each tab-separated part of a line (a menu item's label and its shortcut), is
// translated on its own, so texts that carry a file name or a shortcut after them still find
// their translation; parts without one stay as they are.
QString ui_text(const char* text);
// Installs the translation of `language` ("en"); Japanese needs none. False when it is missing.
bool install_translation(const QString& language);
