/*
 * Keeps one table that ties each option to the Settings member it sets, and derives from it both
 * forms in which a front end can take options. The tables handed out are static and are rebuilt at
 * each call, so the pointers in them outlast it. Reading goes the other way: each key is asked
 * for, its text becomes a number in the member, and the joystick choice is then spread over the
 * settings of both ports.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/settings.h"

namespace {

// An option's value is the number the setting takes, written out.
struct Option {
  // A pointer to member, so that one loop can fill settings of different names; each has to be an
  // i32.
  i32 Settings::*setting;
  retro_core_option_v2_definition definition;
};

retro_core_option_v2_category CATEGORIES[] = {
    {"system", "System", "The machine: CPU clock, memory and floppy drives."},
    {"sound", "Sound", "The sound filters and the MIDI synthesiser."},
    {"input", "Input", "The joystick ports and the mouse."},
    {nullptr, nullptr, nullptr},
};

// The default has to be one of the listed values, and the keys are what front ends store a user's
// choices under, so renaming one loses them.
Option OPTIONS[] = {
    {&Settings::cpu_clock_idx,
     {"pelkora_cpu_clock", "CPU clock", nullptr, "The 68000's clock, changed at once.", nullptr, "system",
      {{"0", "10 MHz"}, {"1", "16.7 MHz"}, {"2", "24 MHz"}}, "1"}},
    {&Settings::ram_size,
     {"pelkora_ram_size", "Main memory (at reset)", "Main memory",
      "The size of main memory; takes effect at the next reset.", nullptr, "system",
      {{"2", "2 MB"}, {"4", "4 MB"}, {"6", "6 MB"}, {"8", "8 MB"}, {"10", "10 MB"}, {"12", "12 MB"}}, "2"}},
    {&Settings::fast_fdd,
     {"pelkora_fast_fdd", "Floppy access", nullptr, "Real floppy timing, or disks read as fast as possible.",
      nullptr, "system", {{"0", "Real speed"}, {"1", "Fast"}}, "0"}},
    {&Settings::filter_opm,
     {"pelkora_filter_opm", "FM sound filter", nullptr, "The low-pass filter after the YM2151.", nullptr, "sound",
      {{"1", "On"}, {"0", "Off"}}, "1"}},
    {&Settings::filter_adpcm,
     {"pelkora_filter_adpcm", "ADPCM filter", nullptr, "The low-pass filter after the ADPCM.", nullptr, "sound",
      {{"1", "3.7 kHz"}, {"2", "16 kHz"}, {"0", "Off"}}, "1"}},
    {&Settings::midi_synth,
     {"pelkora_midi_synth", "MIDI synthesiser", nullptr,
      "The built-in General MIDI synthesiser plays the MIDI board's output.", nullptr, "sound",
      {{"0", "Off"}, {"1", "On"}}, "0"}},
    {&Settings::joystick1_dev,
     {"pelkora_joystick_type", "Joystick type", nullptr,
      "What the RetroPads are on the two joystick ports: a two-button joystick with A and B on the pad's A and "
      "B, or on its Y and X (the program's C and V buttons), or nothing.",
      nullptr, "input", {{"2", "A, B on A, B"}, {"3", "A, B on Y, X (C, V)"}, {"0", "None"}}, "2"}},
    {&Settings::mouse_speed,
     {"pelkora_mouse_speed", "Mouse speed", nullptr, "The mouse's speed in percent.", nullptr, "input",
      {{"25", "25%"}, {"50", "50%"}, {"75", "75%"}, {"100", "100%"}, {"150", "150%"}, {"200", "200%"}}, "75"}},
};

constexpr size_t OPTION_COUNT = std::size(OPTIONS);

// One more than the options, for the empty entry that ends the list. A separate array is needed
// because OPTIONS has a member pointer between its definitions.
retro_core_option_v2_definition definitions[OPTION_COUNT + 1];
retro_core_options_v2 options_v2 = {CATEGORIES, definitions};
retro_variable variables[OPTION_COUNT + 1];
// Owns the texts that variables[].value points into.
std::string variable_texts[OPTION_COUNT];

}  // namespace

retro_core_options_v2* core_options_v2() {
  for (size_t i = 0; i < OPTION_COUNT; ++i) definitions[i] = OPTIONS[i].definition;
  definitions[OPTION_COUNT] = {};
  return &options_v2;
}

const retro_variable* core_options_v0() {
  for (size_t i = 0; i < OPTION_COUNT; ++i) {
    const retro_core_option_v2_definition& d = OPTIONS[i].definition;
    std::string& text = variable_texts[i];
    // The older form takes the first choice as the default, so the default leads and is left out
    // below: the CPU clock becomes "CPU clock; 1|0|2".
    text = std::string(d.desc) + "; " + d.default_value;
    // Runs over all 128 slots; the unused ones have a null value and add nothing.
    for (const retro_core_option_value& v : d.values)
      if (v.value && std::strcmp(v.value, d.default_value)) text += std::string("|") + v.value;
    variables[i] = {d.key, text.c_str()};
  }
  variables[OPTION_COUNT] = {nullptr, nullptr};
  return variables;
}

void core_options_read(retro_environment_t environment, Settings* s) {
  for (const Option& o : OPTIONS) {
    retro_variable v = {o.definition.key, nullptr};
    // An unknown key or a null answer falls back to the default, so every option ends up with a
    // value.
    const char* value = environment(RETRO_ENVIRONMENT_GET_VARIABLE, &v) && v.value ? v.value : o.definition.default_value;
    s->*o.setting = std::atoi(value);
  }
  // Both ports are the same kind: the first pad on port 1, the second on port 2, with the
  // buttons the type chose.
  const bool on_y_x = s->joystick1_dev == 3;
  // Port 2 is worked out first, since the next line overwrites the choice it depends on. Choice 3
  // gives devices 2 and 3 with buttons 3 and 4, which are Y and X in read_pad; choice 0 gives no
  // device on either port.
  s->joystick2_dev = s->joystick1_dev ? 3 : 0;
  s->joystick1_dev = s->joystick1_dev ? 2 : 0;
  s->joystick1_btn1 = s->joystick2_btn1 = on_y_x ? 3 : 1;
  s->joystick1_btn2 = s->joystick2_btn2 = on_y_x ? 4 : 2;
}
