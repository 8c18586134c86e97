#pragma once
// SASI hard-disk image files: creating new empty ones.

#include <filesystem>
#include <functional>
#include <string>

#include "core/types.h"

enum class HddSize { Mb10, Mb20, Mb40 };

// The size of a new image of the given class: 10,441,728, 20,748,288 or 41,496,576 bytes.
u64 hdd_image_bytes(HddSize size);

// Creates a new zero-filled image; refuses an existing file name; writes in chunks, calling
// progress(done, total) after each (return false from it to cancel, which removes the partial
// file); on failure returns false and sets *error to a user-facing message naming the file and why.
// A cancelled creation returns false with *error empty.
bool hdd_image_create(const std::filesystem::path& path, HddSize size,
                      const std::function<bool(u64 done, u64 total)>& progress, std::string* error);
