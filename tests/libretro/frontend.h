/*
 * Drives a libretro core in-process and records what it gives back. open resolves the core's
 * functions, makes this object the current one, hands over the static callbacks and starts the
 * core; load and the run calls follow, and close ends the session. While the core runs it calls
 * back into environment, video, audio and input, which take no context argument and so reach the
 * object through current(). Tests steer the core by setting fields such as options, pad and
 * mouse_x between frames, then read the recorded fields.
 */
#pragma once
// A small libretro front end of our own: it loads the core with dlopen, answers its environment
// calls and keeps what it hands back (pictures, sound, messages), for the tests to look at.

#include <dlfcn.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/types.h"
#include "libretro/libretro_api.h"

struct Frontend {
  void* handle = nullptr;
  void (*set_environment)(retro_environment_t);
  void (*set_video_refresh)(retro_video_refresh_t);
  void (*set_audio_sample)(retro_audio_sample_t);
  void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
  void (*set_input_poll)(retro_input_poll_t);
  void (*set_input_state)(retro_input_state_t);
  void (*init)();
  void (*deinit)();
  unsigned (*api_version)();
  void (*get_system_info)(retro_system_info*);
  void (*get_system_av_info)(retro_system_av_info*);
  void (*set_controller_port_device)(unsigned, unsigned);
  void (*reset)();
  void (*run)();
  size_t (*serialize_size)();
  bool (*serialize)(void*, size_t);
  bool (*unserialize)(const void*, size_t);
  void (*cheat_reset)();
  void (*cheat_set)(unsigned, bool, const char*);
  bool (*load_game)(const retro_game_info*);
  bool (*load_game_special)(unsigned, const retro_game_info*, size_t);
  void (*unload_game)();
  unsigned (*get_region)();
  void* (*get_memory_data)(unsigned);
  size_t (*get_memory_size)(unsigned);

  std::string system_dir;
  // Answers for GET_VARIABLE, by option key. After changing an entry mid-run, set options_changed
  // too, since that flag is what the core is told when it asks about updates.
  std::map<std::string, std::string> options;
  bool options_changed = false;
  // The version reported to a core that asks which options interface is supported. With 2 a core
  // can send options_v2; a lower number lets a test see what it sends instead, such as the plain
  // variables list.
  unsigned options_version = 2;
  // The core's own pointer is kept here and in variables, not a copy, so read both while the core
  // is still loaded.
  retro_core_options_v2* options_v2 = nullptr;
  const retro_variable* variables = nullptr;
  retro_keyboard_event_t keyboard = nullptr;
  retro_disk_control_ext_callback disk{};
  bool no_game = false;
  retro_pixel_format format = RETRO_PIXEL_FORMAT_0RGB1555;
  std::vector<std::string> messages, logs;
  std::vector<u32> picture;
  unsigned width = 0, height = 0;
  u32 pictures = 0;
  // Off: pictures are counted, not copied (a benchmark's front end).
  bool keep_pictures = true;
  std::vector<i16> sound;
  // One bit mask per port, where bit n is the joypad button with id n: 1 << 8 holds down button 8
  // until the test clears it.
  u32 pad[2] = {};
  i16 mouse_x = 0, mouse_y = 0;
  retro_system_av_info av{};
  u32 av_changes = 0, geometry_changes = 0;

  // One slot for the whole process, so only one Frontend can receive callbacks at a time; opening
  // another redirects them all to the newer one.
  static Frontend*& current() {
    static Frontend* f = nullptr;
    return f;
  }

  template <class T>
  bool find(T& entry, const char* name) {
    entry = reinterpret_cast<T>(dlsym(handle, name));
    return entry != nullptr;
  }

  // Loads the core and looks up every entry point; false with `error` when any is missing.
  bool open(const std::filesystem::path& core, std::string& error) {
    handle = dlopen(core.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = dlerror();
      return false;
    }
    current() = this;
    // The chain stops at the first missing name, leaving the pointers after it unset.
    const bool all =
        find(set_environment, "retro_set_environment") && find(set_video_refresh, "retro_set_video_refresh") &&
        find(set_audio_sample, "retro_set_audio_sample") &&
        find(set_audio_sample_batch, "retro_set_audio_sample_batch") && find(set_input_poll, "retro_set_input_poll") &&
        find(set_input_state, "retro_set_input_state") && find(init, "retro_init") && find(deinit, "retro_deinit") &&
        find(api_version, "retro_api_version") && find(get_system_info, "retro_get_system_info") &&
        find(get_system_av_info, "retro_get_system_av_info") &&
        find(set_controller_port_device, "retro_set_controller_port_device") && find(reset, "retro_reset") &&
        find(run, "retro_run") && find(serialize_size, "retro_serialize_size") &&
        find(serialize, "retro_serialize") && find(unserialize, "retro_unserialize") &&
        find(cheat_reset, "retro_cheat_reset") && find(cheat_set, "retro_cheat_set") &&
        find(load_game, "retro_load_game") && find(load_game_special, "retro_load_game_special") &&
        find(unload_game, "retro_unload_game") && find(get_region, "retro_get_region") &&
        find(get_memory_data, "retro_get_memory_data") && find(get_memory_size, "retro_get_memory_size");
    if (!all) {
      error = "an entry point is missing";
      return false;
    }
    // The environment callback goes in before init, as libretro requires, and a core may call it
    // at once; that is why current() is set earlier.
    set_environment(environment);
    set_video_refresh(video);
    set_audio_sample([](int16_t, int16_t) {});
    set_audio_sample_batch(audio);
    set_input_poll([] {});
    set_input_state(input);
    init();
    return true;
  }

  void close() {
    if (!handle) return;
    deinit();
    dlclose(handle);
    handle = nullptr;
    current() = nullptr;
  }

  ~Frontend() { close(); }

  bool load(const std::string& path) {
    // Only the path is passed, with no data and size 0, so the core has to read the file itself.
    retro_game_info game = {path.c_str(), nullptr, 0, nullptr};
    // An empty path becomes a null game, the libretro way to start a core without content.
    if (!load_game(path.empty() ? nullptr : &game)) return false;
    // Asked only after a successful load, because the timing and geometry may depend on the game.
    get_system_av_info(&av);
    return true;
  }

  void run_frames(u32 n) {
    for (u32 i = 0; i < n; ++i) run();
  }

  // Runs until `done` holds, at most `limit` frames.
  template <class F>
  bool run_until(F done, u32 limit = 600) {
    for (u32 i = 0; i < limit; ++i) {
      if (done()) return true;
      run();
    }
    return done();
  }

  // The top byte is masked off, so a real pixel is at most 0xFFFFFF and can't be confused with the
  // 0xFFFFFFFF returned outside the picture. In a 320 wide picture, (5, 2) reads index 645.
  u32 pixel(unsigned x, unsigned y) const {
    return x < width && y < height ? picture[size_t(y) * width + x] & 0xFFFFFF : 0xFFFFFFFF;
  }

  static void log(enum retro_log_level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut, as the buffer also holds the terminating zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    current()->logs.push_back(text);
  }

  static bool environment(unsigned command, void* data) {
    Frontend* f = current();
    switch (command) {
      case RETRO_ENVIRONMENT_SET_MESSAGE: f->messages.push_back(static_cast<retro_message*>(data)->msg); return true;
      case RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION: *static_cast<unsigned*>(data) = 1; return true;
      case RETRO_ENVIRONMENT_SET_MESSAGE_EXT:
        f->messages.push_back(static_cast<retro_message_ext*>(data)->msg);
        return true;
      case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        *static_cast<const char**>(data) = f->system_dir.c_str();
        return true;
      case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: f->format = *static_cast<retro_pixel_format*>(data); return true;
      case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS: return true;
      case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        f->keyboard = static_cast<retro_keyboard_callback*>(data)->callback;
        return true;
      case RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION: *static_cast<unsigned*>(data) = 1; return true;
      case RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE:
        f->disk = *static_cast<retro_disk_control_ext_callback*>(data);
        return true;
      case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        const auto it = f->options.find(v->key);
        // The core gets a pointer into the map's string, which stays valid until that entry is
        // changed or removed.
        v->value = it == f->options.end() ? nullptr : it->second.c_str();
        return it != f->options.end();
      }
      case RETRO_ENVIRONMENT_SET_VARIABLES: f->variables = static_cast<const retro_variable*>(data); return true;
      case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = f->options_changed;
        // The flag is cleared on reading, so each change is reported once.
        f->options_changed = false;
        return true;
      case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: f->no_game = *static_cast<bool*>(data); return true;
      case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: static_cast<retro_log_callback*>(data)->log = log; return true;
      case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO:
        f->av = *static_cast<retro_system_av_info*>(data);
        ++f->av_changes;
        return true;
      case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO: return true;
      case RETRO_ENVIRONMENT_SET_GEOMETRY:
        f->av.geometry = *static_cast<retro_game_geometry*>(data);
        ++f->geometry_changes;
        return true;
      case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION: *static_cast<unsigned*>(data) = f->options_version; return true;
      case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2:
        f->options_v2 = static_cast<retro_core_options_v2*>(data);
        return true;
      // False tells the core that the command isn't supported, so it can fall back or do without.
      default: return false;
    }
  }

  static void video(const void* data, unsigned w, unsigned h, size_t pitch) {
    Frontend* f = current();
    ++f->pictures;
    // Null data means the previous frame is repeated: it still counts, but the last picture and
    // its size stay.
    if (!data || !f->keep_pictures) return;
    f->width = w;
    f->height = h;
    f->picture.resize(size_t(w) * h);
    // Rows are copied one at a time because pitch is in bytes and may exceed w * 4; the stored
    // picture has no padding. At w 320 and pitch 2048, 1280 bytes of each row are kept.
    for (unsigned y = 0; y < h; ++y)
      std::memcpy(&f->picture[size_t(y) * w], static_cast<const u8*>(data) + y * pitch, w * 4);
  }

  static size_t audio(const int16_t* data, size_t frames) {
    std::vector<i16>& s = current()->sound;
    // A frame is a left and right pair, so 735 frames append 1470 values. Sound piles up across
    // runs until the test clears it.
    s.insert(s.end(), data, data + frames * 2);
    // Reports every frame as consumed, so the core has nothing to send again.
    return frames;
  }

  static int16_t input(unsigned port, unsigned device, unsigned, unsigned id) {
    Frontend* f = current();
    if (device == RETRO_DEVICE_JOYPAD && port < 2) return (f->pad[port] >> id) & 1;
    // The mouse values aren't reset on reading, so the same movement is reported on every query
    // until the test changes it.
    if (device == RETRO_DEVICE_MOUSE && port == 0)
      return id == RETRO_DEVICE_ID_MOUSE_X ? f->mouse_x : id == RETRO_DEVICE_ID_MOUSE_Y ? f->mouse_y : 0;
    return 0;
  }
};
