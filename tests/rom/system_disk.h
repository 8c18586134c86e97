#pragma once
// The maker's Human68k system disk, read at run time from the shared software folder: tests that
// need it skip without it, and fail instead when CI asks for the folder (PELKORA_REQUIRE_SHARED=1).

#include <cstdlib>
#include <string>

#include "tests/tools/test_support.h"

inline const fs::path SYSTEM_DISK = fs::path(PELKORA_SHARED_DIR) / "software" / "human68k-302-system.xdf";

// Empty when the disk is there, else why the test cannot run.
inline std::string system_disk_missing() {
  return fs::exists(SYSTEM_DISK) ? std::string() : SYSTEM_DISK.string() + " is missing: the Human68k tests need the shared software folder";
}

inline bool shared_folder_required() {
  const char* require = std::getenv("PELKORA_REQUIRE_SHARED");
  return require && std::string(require) == "1";
}

// In a fixture's SetUp: skips, or fails under PELKORA_REQUIRE_SHARED=1, without the disk.
#define SKIP_WITHOUT_SYSTEM_DISK()                                   \
  if (const std::string why = system_disk_missing(); !why.empty()) { \
    if (shared_folder_required()) FAIL() << why;                     \
    GTEST_SKIP() << why;                                             \
  }
