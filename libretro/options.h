#pragma once
// The core options: their table for the front end, and the program's settings they stand for.

#include "libretro_api.h"

struct Settings;

// Version 2 definitions in their categories, for RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2.
retro_core_options_v2* core_options_v2();
// The same options as "description; first|second|..." variables, for an older front end; ends
// with a null key.
const retro_variable* core_options_v0();
// The front end's current values into `settings`, the rest left as they are.
void core_options_read(retro_environment_t environment, Settings* settings);
