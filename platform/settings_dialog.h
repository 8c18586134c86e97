#pragma once
// The settings dialog: a sheet of pages that edit a copy of the settings. OK and Apply apply the
// copy to the running program and write the settings file; Cancel drops it.

class QWidget;
struct HostCore;

// Runs the dialog over `parent` (the main window, whose picture area follows a new window size).
// True when settings were applied.
bool show_settings_dialog(QWidget* parent, HostCore* core);
