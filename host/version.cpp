/*
 * Gathers the version macros into one static record, so the returned pointer stays valid.
 */
#include "pelkora_version.h"
#include "settings.h"

const VersionInfo* program_version() {
  static const VersionInfo version = {PELKORA_PRODUCT, PELKORA_DESCRIPTION, PELKORA_VERSION_MAJOR,
                                      PELKORA_VERSION_MINOR, PELKORA_VERSION_PATCH, PELKORA_RIGHTS};
  return &version;
}
