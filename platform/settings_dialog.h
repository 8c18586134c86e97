#pragma once
// The settings dialog: a sheet of pages that edit a copy of the settings. OK and Apply apply the
// copy to the running program and write the settings file; Cancel drops it.

class QWidget;
struct MainWindow;

// Runs the dialog over `parent`; what OK or Apply changes reaches the core and the window through
// `menu`. True when settings were applied.
bool show_settings_dialog(QWidget* parent, MainWindow* window);
