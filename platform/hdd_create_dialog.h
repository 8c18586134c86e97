#pragma once
// The dialog that makes a new, empty SASI hard-disk image: a size, then a progress bar.

#include <filesystem>

class QWidget;

// True when the image was created at `path`; failures have been shown to the user, and a cancelled
// or failed creation leaves no file behind.
bool run_hdd_create_dialog(QWidget* parent, const std::filesystem::path& path);
