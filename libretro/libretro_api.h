/*
 * Fixes the numbers and record layouts that core and front end must agree on without sharing a
 * compiler or a header. After the front end has handed over its callbacks, most of the traffic
 * runs through retro_environment_t: a command number says which record the data pointer leads to,
 * SET commands pass a record in, GET commands have it filled in, and the bool result tells whether
 * the command was understood. The records are plain C data that own nothing, so the strings and
 * arrays behind their pointers have to be kept alive by whoever supplies them. A changed number,
 * or a member added, removed or moved, would still compile and then be misread at run time.
 */
#pragma once
// The libretro interface, version 1, as its documented ABI lays it out: the calls a core exports,
// the callbacks a front end gives it, and the environment commands, devices and records this core
// uses, each by its documented number and layout.

#include <cstddef>
#include <cstdint>

// C linkage keeps the plain names the front end looks up in the loaded library, and default
// visibility keeps them exported even in a build that hides its symbols.
#define RETRO_API extern "C" __attribute__((visibility("default")))

constexpr unsigned RETRO_API_VERSION = 1;

constexpr unsigned RETRO_DEVICE_NONE = 0;
constexpr unsigned RETRO_DEVICE_JOYPAD = 1;
constexpr unsigned RETRO_DEVICE_MOUSE = 2;
constexpr unsigned RETRO_DEVICE_KEYBOARD = 3;
// The low byte is the base device; what lies above it is the subclass.
constexpr unsigned RETRO_DEVICE_MASK = 0xFF;
// Adding one to `id` keeps subclass 0 apart from the bare device: the keyboard (3) with id 0 gives
// (1 << 8) | 3 = 0x103, and masking that with RETRO_DEVICE_MASK gives 3 again.
constexpr unsigned retro_device_subclass(unsigned base, unsigned id) { return ((id + 1) << 8) | base; }

constexpr unsigned RETRO_DEVICE_ID_JOYPAD_B = 0;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_Y = 1;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_SELECT = 2;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_START = 3;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_UP = 4;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_DOWN = 5;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_LEFT = 6;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_RIGHT = 7;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_A = 8;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_X = 9;

// X and Y are read as movement, not as a position; the two buttons read as zero or not zero.
constexpr unsigned RETRO_DEVICE_ID_MOUSE_X = 0;
constexpr unsigned RETRO_DEVICE_ID_MOUSE_Y = 1;
constexpr unsigned RETRO_DEVICE_ID_MOUSE_LEFT = 2;
constexpr unsigned RETRO_DEVICE_ID_MOUSE_RIGHT = 3;

constexpr unsigned RETRO_MEMORY_SAVE_RAM = 0;
constexpr unsigned RETRO_MEMORY_SYSTEM_RAM = 2;

// Each command implies the type of its data: SET_MESSAGE takes a retro_message, GET_VARIABLE a
// retro_variable, and the GET version commands an unsigned to fill in.
constexpr unsigned RETRO_ENVIRONMENT_SET_MESSAGE = 6;
constexpr unsigned RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY = 9;
constexpr unsigned RETRO_ENVIRONMENT_SET_PIXEL_FORMAT = 10;
constexpr unsigned RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS = 11;
constexpr unsigned RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK = 12;
constexpr unsigned RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE = 13;
constexpr unsigned RETRO_ENVIRONMENT_GET_VARIABLE = 15;
constexpr unsigned RETRO_ENVIRONMENT_SET_VARIABLES = 16;
constexpr unsigned RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE = 17;
constexpr unsigned RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME = 18;
constexpr unsigned RETRO_ENVIRONMENT_GET_LOG_INTERFACE = 27;
constexpr unsigned RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO = 32;
constexpr unsigned RETRO_ENVIRONMENT_SET_CONTROLLER_INFO = 35;
constexpr unsigned RETRO_ENVIRONMENT_SET_GEOMETRY = 37;
constexpr unsigned RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION = 52;
constexpr unsigned RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION = 57;
constexpr unsigned RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE = 58;
constexpr unsigned RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION = 59;
constexpr unsigned RETRO_ENVIRONMENT_SET_MESSAGE_EXT = 60;
constexpr unsigned RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2 = 67;

// The core asks for XRGB8888, four bytes a pixel, and refuses to load when the front end declines
// it.
enum retro_pixel_format { RETRO_PIXEL_FORMAT_0RGB1555 = 0, RETRO_PIXEL_FORMAT_XRGB8888 = 1, RETRO_PIXEL_FORMAT_RGB565 = 2 };

enum retro_log_level { RETRO_LOG_DEBUG = 0, RETRO_LOG_INFO, RETRO_LOG_WARN, RETRO_LOG_ERROR };
using retro_log_printf_t = void (*)(enum retro_log_level level, const char* format, ...);
struct retro_log_callback {
  // May still be null after a successful request, so it is tested before use.
  retro_log_printf_t log;
};

struct retro_message {
  const char* msg;
  // Counted in video frames, unlike the milliseconds of retro_message_ext: 300 is five seconds at
  // 60 frames a second.
  unsigned frames;
};

enum retro_message_target { RETRO_MESSAGE_TARGET_ALL = 0, RETRO_MESSAGE_TARGET_OSD, RETRO_MESSAGE_TARGET_LOG };
enum retro_message_type {
  RETRO_MESSAGE_TYPE_NOTIFICATION = 0,
  RETRO_MESSAGE_TYPE_NOTIFICATION_ALT,
  RETRO_MESSAGE_TYPE_STATUS,
  RETRO_MESSAGE_TYPE_PROGRESS
};
struct retro_message_ext {
  const char* msg;
  unsigned duration;  // milliseconds
  unsigned priority;
  enum retro_log_level level;
  enum retro_message_target target;
  enum retro_message_type type;
  // A percentage for progress messages; -1 means that there is none to show.
  int8_t progress;
};

struct retro_system_info {
  const char* library_name;
  const char* library_version;
  const char* valid_extensions;
  // When true the front end passes a path and need not load the content into memory itself.
  bool need_fullpath;
  bool block_extract;
};

struct retro_game_geometry {
  unsigned base_width;
  unsigned base_height;
  // The upper bounds for every later picture of the session; SET_GEOMETRY may change the base size
  // but not these.
  unsigned max_width;
  unsigned max_height;
  float aspect_ratio;
};

struct retro_system_timing {
  double fps;
  double sample_rate;
};

struct retro_system_av_info {
  struct retro_game_geometry geometry;
  struct retro_system_timing timing;
};

// This core reads `path` alone. The whole record may be null when a core that supports no content
// is started without any.
struct retro_game_info {
  const char* path;
  const void* data;
  size_t size;
  const char* meta;
};

// Serves both directions: in SET_VARIABLES `value` holds the description and the choices, in
// GET_VARIABLE the front end puts the current choice there.
struct retro_variable {
  const char* key;
  const char* value;
};

struct retro_input_descriptor {
  unsigned port;
  unsigned device;
  unsigned index;
  unsigned id;
  // A null description ends the list.
  const char* description;
};

struct retro_controller_description {
  const char* desc;
  unsigned id;
};

// One entry for each port; an entry with null `types` ends the list.
struct retro_controller_info {
  const struct retro_controller_description* types;
  unsigned num_types;
};

using retro_keyboard_event_t = void (*)(bool down, unsigned keycode, uint32_t character, uint16_t key_modifiers);
struct retro_keyboard_callback {
  retro_keyboard_event_t callback;
};

// Its first seven members are the whole record of disk control version 0, which an older front end
// takes through RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE.
struct retro_disk_control_ext_callback {
  // The image index may be changed only while the tray is open, so a swap is eject, set index,
  // close.
  bool (*set_eject_state)(bool ejected);
  bool (*get_eject_state)();
  unsigned (*get_image_index)();
  // An index equal to the number of images stands for no disk.
  bool (*set_image_index)(unsigned index);
  unsigned (*get_num_images)();
  // A null `info` removes the image from the list.
  bool (*replace_image_index)(unsigned index, const struct retro_game_info* info);
  bool (*add_image_index)();
  bool (*set_initial_image)(unsigned index, const char* path);
  bool (*get_image_path)(unsigned index, char* path, size_t length);
  bool (*get_image_label)(unsigned index, char* label, size_t length);
};

// Part of the binary layout: each definition carries all 128 value slots in place, used or not, so
// another number would shift default_value.
constexpr unsigned RETRO_NUM_CORE_OPTION_VALUES_MAX = 128;

struct retro_core_option_value {
  const char* value;
  const char* label;
};

struct retro_core_option_v2_category {
  const char* key;
  const char* desc;
  const char* info;
};

// Null in desc_categorized or info_categorized makes the front end use the plain text instead.
struct retro_core_option_v2_definition {
  const char* key;
  const char* desc;
  const char* desc_categorized;
  const char* info;
  const char* info_categorized;
  const char* category_key;
  // The first null value ends the choices.
  struct retro_core_option_value values[RETRO_NUM_CORE_OPTION_VALUES_MAX];
  const char* default_value;
};

// Both arrays end with an entry whose key is null, as no count is passed.
struct retro_core_options_v2 {
  struct retro_core_option_v2_category* categories;
  struct retro_core_option_v2_definition* definitions;
};

using retro_environment_t = bool (*)(unsigned command, void* data);
using retro_video_refresh_t = void (*)(const void* data, unsigned width, unsigned height, size_t pitch);
using retro_audio_sample_t = void (*)(int16_t left, int16_t right);
using retro_audio_sample_batch_t = size_t (*)(const int16_t* data, size_t frames);
using retro_input_poll_t = void (*)();
using retro_input_state_t = int16_t (*)(unsigned port, unsigned device, unsigned index, unsigned id);

// Keys of the keyboard callback (retro_key) that are no ASCII code.
constexpr unsigned RETROK_KP0 = 256;
// The keypad digits run from RETROK_KP0 without a gap, 256 to 265, which is why the period is 266.
constexpr unsigned RETROK_KP_PERIOD = 266;
constexpr unsigned RETROK_KP_DIVIDE = 267;
constexpr unsigned RETROK_KP_MULTIPLY = 268;
constexpr unsigned RETROK_KP_MINUS = 269;
constexpr unsigned RETROK_KP_PLUS = 270;
constexpr unsigned RETROK_KP_ENTER = 271;
constexpr unsigned RETROK_KP_EQUALS = 272;
constexpr unsigned RETROK_UP = 273;
constexpr unsigned RETROK_DOWN = 274;
constexpr unsigned RETROK_RIGHT = 275;
constexpr unsigned RETROK_LEFT = 276;
constexpr unsigned RETROK_INSERT = 277;
constexpr unsigned RETROK_HOME = 278;
constexpr unsigned RETROK_END = 279;
constexpr unsigned RETROK_PAGEUP = 280;
constexpr unsigned RETROK_PAGEDOWN = 281;
// The further function keys follow one by one, so F10 is 282 + 9 = 291.
constexpr unsigned RETROK_F1 = 282;
constexpr unsigned RETROK_NUMLOCK = 300;
constexpr unsigned RETROK_CAPSLOCK = 301;
constexpr unsigned RETROK_SCROLLOCK = 302;
constexpr unsigned RETROK_RSHIFT = 303;
constexpr unsigned RETROK_LSHIFT = 304;
constexpr unsigned RETROK_RCTRL = 305;
constexpr unsigned RETROK_LCTRL = 306;
constexpr unsigned RETROK_RALT = 307;
constexpr unsigned RETROK_LALT = 308;
constexpr unsigned RETROK_LSUPER = 311;
constexpr unsigned RETROK_RSUPER = 312;
constexpr unsigned RETROK_PRINT = 316;
constexpr unsigned RETROK_BREAK = 318;
constexpr unsigned RETROK_MENU = 319;
constexpr unsigned RETROK_PAUSE = 19;
// Above every key code listed here; a bound, not a key.
constexpr unsigned RETROK_LAST = 324;
