// The libretro core: the machine and the host layer under a libretro front end such as RetroArch.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "built_in_cgrom.h"
#include "core/machine.h"
#include "host/core.h"
#include "host/disk_image.h"
#include "host/floppy_insert.h"
#include "host/hdd_image.h"
#include "host/joystick.h"
#include "host/keyboard.h"
#include "host/machine_restart.h"
#include "host/midi_output.h"
#include "host/mouse_motion.h"
#include "host/paths.h"
#include "host/rom_files.h"
#include "host/save_state.h"
#include "host/settings.h"
#include "host/sound.h"
#include "key_codes.h"
#include "libretro_api.h"
#include "m3u.h"
#include "options.h"
#include "synth/fluid_synth.h"
#ifdef PELKORA_OPEN_IPL_BUILT_IN
#include "open_ipl_image.h"
#endif

namespace fs = std::filesystem;

namespace {

// Whole frames only: a front end shows the picture each retro_run hands it. A display that stays
// off delivers none, and a run then ends after two frames' time with the last picture again.
constexpr u32 SLICES_PER_FRAME = 8;
// 16 slices: at 55.46 frames a second a slice is about 2.25 ms, so a run gives up after about 36
// ms of machine time.
constexpr u32 SLICES_MAX = 2 * SLICES_PER_FRAME;
// Used while the CRTC's timing gives no usable rate, which keeps the division in retro_run away
// from zero.
constexpr f64 FALLBACK_FRAME_RATE = 55.46;
// As many as the ring holds, so one take can empty it.
constexpr u32 AUDIO_FRAMES_MAX = HOST_RING_FRAMES;
constexpr u32 PICTURE_MAX_WIDTH = 1024, PICTURE_MAX_HEIGHT = 1024;
// The largest floppy image a drive keeps in a state: a DIM file of every track.
constexpr size_t FLOPPY_STATE_MAX = FDD_DIM_HEADER + size_t(FDD_DIM_TRACKS) * FDD_DIM_SLOT;

// Filled in by the retro_set_ functions, which a front end calls before it loads any content.
retro_environment_t environment;
retro_video_refresh_t video_refresh;
retro_audio_sample_batch_t audio_batch;
retro_input_poll_t input_poll;
retro_input_state_t input_state;
void quiet_log(enum retro_log_level, const char*, ...) {}

// Never null: quiet_log takes the place of a missing logger, so callers need no test.
retro_log_printf_t log_printf = quiet_log;

// All that belongs to one loaded content. retro_load_game builds it and destroy_session takes it
// apart in a fixed order, because the machine holds pointers to the Session and to its
// synthesiser. The IPL stays here after the machine is created since retro_reset needs it again.
struct Session {
  Settings settings;
  u8 ipl[IPL_SIZE];
  u8 cgrom[CGROM_SIZE];
  Machine* machine = nullptr;
  HostKeyboard keyboard{};
  HostJoystick joystick{};
  HostRing ring{};
  StereoFrame16 audio[AUDIO_FRAMES_MAX];
  // What the mouse speed scaling leaves over, kept from one run to the next.
  i32 mouse_rem_x = 0, mouse_rem_y = 0;
  std::unique_ptr<MidiOutput> synth;
  // The content's floppy images, in order; the disk control interface swaps them through drive 0.
  std::vector<std::string> images;
  // The disk meant for drive 0, which is not in it while the tray is open; equal to images.size()
  // for no disk.
  u32 image_index = 0;
  // The image in drive 1, or -1: a .m3u's second disk starts there.
  i32 drive1_image = -1;
  // Speaks of drive 0 alone, the one drive the disk control interface sees.
  bool ejected = false;
  DiskFile disks[2];
  HddImages hdd;
  ProtectedFiles protect;
  // The size and rate the front end was last told, against which follow_mode finds a change.
  unsigned width = 0, height = 0;
  f64 frame_rate = 0;
  size_t state_size = 0;
  std::vector<u8> state;
};

// Null while nothing is loaded. Front ends may call many of the functions below in that state, so
// they test it first.
Session* session;

// Goes to the log and to the screen. Front ends with the extended message interface get 5000
// milliseconds, the others 300 frames, about as long at 60 frames a second.
void message(const std::string& text, retro_log_level level) {
  log_printf(level, "%s\n", text.c_str());
  unsigned version = 0;
  if (environment(RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION, &version) && version >= 1) {
    retro_message_ext m = {text.c_str(), 5000, 1, level, RETRO_MESSAGE_TARGET_ALL, RETRO_MESSAGE_TYPE_NOTIFICATION, -1};
    environment(RETRO_ENVIRONMENT_SET_MESSAGE_EXT, &m);
  } else {
    retro_message m = {text.c_str(), 300};
    environment(RETRO_ENVIRONMENT_SET_MESSAGE, &m);
  }
}

// The user's ROMs from the front end's system folder, in any letter case; else ours.
bool load_roms(Session* s) {
  const char* system = nullptr;
  const fs::path folder =
      environment(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &system) && system ? path_from_utf8(system) : fs::path();
  std::string report, instead;
  // An empty folder, when the front end names none, counts as a ROM not found.
  if (folder.empty() || !rom_find(folder, IPL_NAMES, s->ipl, IPL_SIZE, &report)) {
#ifdef PELKORA_OPEN_IPL_BUILT_IN
    std::memcpy(s->ipl, OPEN_IPL_IMAGE, IPL_SIZE);
    instead = "the open boot ROM";
#else
    // Without a built-in IPL there is nothing to start on, so the load fails here; the font ROM
    // always has a replacement.
    log_printf(RETRO_LOG_ERROR, "No IPL ROM in the system folder:%s\n", report.c_str());
    return false;
#endif
  }
  if (folder.empty() || !rom_find(folder, CGROM_NAMES, s->cgrom, CGROM_SIZE, &report)) {
    std::memcpy(s->cgrom, BUILT_IN_CGROM, CGROM_SIZE);
    // With both missing the text reads "the open boot ROM and the built-in font ROM".
    instead += std::string(instead.empty() ? "" : " and ") + "the built-in font ROM";
  }
  if (!instead.empty()) {
    log_printf(RETRO_LOG_INFO, "ROM files looked for:%s\n", report.c_str());
    message("Pelkora: no IPLROM.DAT or CGROM.DAT in the system folder; it starts on " + instead + ".",
            RETRO_LOG_WARN);
  }
  return true;
}

// Called by the floppy controller with a changed disk's image. A failure is shown to the user but
// not passed back, as the callback returns nothing.
void write_back(void* user, u32 drive, const u8* image, u32 size) {
  auto* s = static_cast<Session*>(user);
  if (drive > 1 || !image || !size) return;
  const std::string failure = floppy_write_back(s->disks, drive, image, size, s->protect);
  if (!failure.empty()) message("Pelkora: " + failure, RETRO_LOG_ERROR);
}

// Puts images[index] into a drive and reports failures itself, so callers only pass the result on.
bool insert(Session* s, u32 drive, u32 index) {
  if (index >= s->images.size()) return false;
  bool in_use = false;
  std::string error;
  if (!floppy_insert(s->machine, drive, s->images[index], s->disks, &s->protect, in_use, error)) {
    message("Pelkora: " + s->images[index] + ": " + error, RETRO_LOG_ERROR);
    return false;
  }
  if (in_use) message("Pelkora: another program holds " + s->images[index] + ", so it went in write-protected", RETRO_LOG_WARN);
  return true;
}

// The file is closed last, so that a write-back made during the ejection still finds it open.
void eject(Session* s, u32 drive) {
  fdd_eject(s->machine->fdd, drive);
  disk_file_close(s->disks[drive]);
}

// ---- disk control

bool set_eject_state(bool ejected) {
  // Asking for the state that already holds is a success and touches no drive; without a session
  // the answer is false.
  if (!session || ejected == session->ejected) return session != nullptr;
  if (ejected) eject(session, 0);
  else if (session->image_index < session->images.size()) {
    // One image is in one drive only: the disk wanted in drive 0 leaves drive 1.
    if (i32(session->image_index) == session->drive1_image) {
      eject(session, 1);
      session->drive1_image = -1;
    }
    // On failure the tray stays marked open, so the front end can choose another image and close
    // it again.
    if (!insert(session, 0, session->image_index)) return false;
  }
  session->ejected = ejected;
  return true;
}

bool get_eject_state() { return session && session->ejected; }
unsigned get_image_index() { return session ? session->image_index : 0; }

// Only notes the choice; the disk goes in when set_eject_state closes the tray. One past the last
// image is allowed, and closing the tray then leaves drive 0 empty.
bool set_image_index(unsigned index) {
  if (!session || !session->ejected || index > session->images.size()) return false;
  session->image_index = index;
  return true;
}

unsigned get_num_images() { return session ? unsigned(session->images.size()) : 0; }

bool replace_image_index(unsigned index, const retro_game_info* info) {
  if (!session || index >= session->images.size()) return false;
  // The entry no longer describes the disk in drive 1, so the link to it is dropped before the
  // list changes.
  if (i32(index) == session->drive1_image) session->drive1_image = -1;
  if (info && info->path) {
    session->images[index] = info->path;
    return true;
  }
  session->images.erase(session->images.begin() + index);
  // Entries behind the removed one move down: if image 1 is in drive 1 and image 0 is removed,
  // drive 1's image becomes number 0.
  if (session->drive1_image > i32(index)) --session->drive1_image;
  return true;
}

// Adds an empty path that replace_image_index fills in later; until then copy_text reports no path
// or label for it.
bool add_image_index() {
  if (!session) return false;
  session->images.emplace_back();
  return true;
}

// Declined: load_content decides what the drives start with.
bool set_initial_image(unsigned, const char*) { return false; }

bool copy_text(const std::string& text, char* out, size_t length) {
  if (!out || !length || text.empty()) return false;
  // Cuts the text to fit and ends it with a zero in any case.
  std::snprintf(out, length, "%s", text.c_str());
  return true;
}

bool get_image_path(unsigned index, char* path, size_t length) {
  return session && index < session->images.size() && copy_text(session->images[index], path, length);
}

bool get_image_label(unsigned index, char* label, size_t length) {
  if (!session || index >= session->images.size()) return false;
  // The file name alone: "games/disk1.xdf" is shown as "disk1.xdf".
  return copy_text(path_to_utf8(path_from_utf8(session->images[index]).filename()), label, length);
}

// The order has to follow the members of retro_disk_control_ext_callback, whose first seven also
// serve front ends with the older interface.
retro_disk_control_ext_callback DISK_CONTROL = {set_eject_state, get_eject_state, get_image_index,
                                                set_image_index,  get_num_images,  replace_image_index,
                                                add_image_index,  set_initial_image, get_image_path,
                                                get_image_label};

// ---- input

// The RetroPad as a controller of four buttons: A, B, Y (the program's C) and X (its V).
bool read_pad(void*, u32 n, JoystickReading* out) {
  const auto held = [n](unsigned id) { return input_state(n, RETRO_DEVICE_JOYPAD, 0, id) != 0; };
  // Bit 0 is button 1, so Y and X are buttons 3 and 4, the numbers core_options_read assigns for
  // the "C, V" type.
  out->buttons = (held(RETRO_DEVICE_ID_JOYPAD_A) ? 1 : 0) | (held(RETRO_DEVICE_ID_JOYPAD_B) ? 2 : 0) |
                 (held(RETRO_DEVICE_ID_JOYPAD_Y) ? 4 : 0) | (held(RETRO_DEVICE_ID_JOYPAD_X) ? 8 : 0);
  // The direction pad as an analogue axis: 0 and 0xFFFF are the ends and 0x8000 the centre. Left
  // wins over right, and up over down, when both are held.
  out->x = held(RETRO_DEVICE_ID_JOYPAD_LEFT) ? 0 : held(RETRO_DEVICE_ID_JOYPAD_RIGHT) ? 0xFFFF : 0x8000;
  out->y = held(RETRO_DEVICE_ID_JOYPAD_UP) ? 0 : held(RETRO_DEVICE_ID_JOYPAD_DOWN) ? 0xFFFF : 0x8000;
  out->pov = JOY_POV_CENTRED;
  return true;
}

// The front end calls this on its own for each key change. It only records the key in the
// HostKeyboard, and retro_run calls flush_keys on that before the machine runs.
void key_event(bool down, unsigned keycode, uint32_t, uint16_t) {
  if (!session || !session->machine) return;
  const u32 slot = key_slot_of_scancode(retro_key_scancode(keycode));
  // Slot 0 means that the key has no place on the machine's keyboard.
  if (!slot) return;
  if (down) keyboard_key_down(&session->keyboard, slot);
  else keyboard_key_up(&session->keyboard, slot);
}

// Reads the mouse of port 0. The front end gives movement since its last poll, so this belongs
// once after each input_poll: twice would count a move double.
void poll_mouse(Session* s) {
  const auto state = [](unsigned id) { return input_state(0, RETRO_DEVICE_MOUSE, 0, id); };
  const u32 buttons = (state(RETRO_DEVICE_ID_MOUSE_LEFT) ? 1 : 0) | (state(RETRO_DEVICE_ID_MOUSE_RIGHT) ? 2 : 0);
  mouse_add_motion(s->machine->mouse, s->mouse_rem_x, s->mouse_rem_y, state(RETRO_DEVICE_ID_MOUSE_X),
                   state(RETRO_DEVICE_ID_MOUSE_Y), buttons, s->settings.mouse_speed);
}

// ---- settings

void apply_midi(Session* s) {
  // The synthesiser exists only while the option is on, and this is called at each change of
  // options, so it acts only when the two differ.
  if (s->settings.midi_synth && !s->synth) {
    s->synth = std::make_unique<MidiOutput>(fluid_synth_port(s->machine->mixer, ""), MIDI_MODULE_GS);
    s->synth->start();
    if (s->synth->open_failed()) {
      message(std::string("Pelkora: the MIDI synthesiser cannot load the SoundFont ") + DEFAULT_SOUNDFONT,
              RETRO_LOG_ERROR);
      // Dropped again, so the machine is never given a port that did not open. As the setting
      // stays on, the next change of options or reset tries once more.
      s->synth.reset();
      return;
    }
    machine_set_midi_output(s->machine, MidiOutput::receive, s->synth.get());
  } else if (!s->settings.midi_synth && s->synth) {
    // The machine is cut off first, since it holds a bare pointer to the synthesiser that is about
    // to be freed.
    machine_set_midi_output(s->machine, nullptr, nullptr);
    s->synth->stop();
    s->synth.reset();
  }
}

// `at_reset` is true at load and reset and false for a change during play, when a setting such as
// the memory size has to wait.
void apply_options(Session* s, bool at_reset) {
  core_options_read(environment, &s->settings);
  machine_configure(s->machine, machine_config(s->settings, hdd_images_answering(&s->hdd)), at_reset);
  // The clock is set separately so that it also changes during play; a clock of 0 leaves the
  // machine's own.
  if (const u32 clock = machine_config(s->settings, 0).cpu_clock) machine_set_cpu_clock(s->machine, clock);
  apply_midi(s);
}

// Rates of 1 or less, as before a display mode is set, count as none.
f64 frame_rate(const Machine* m) {
  const f64 rate = m->crtc->timing.frame_rate;
  return rate > 1 ? rate : FALLBACK_FRAME_RATE;
}

// Also answers without a machine, and before the first picture: 768 by 512 at the fallback rate.
void fill_av_info(const Session* s, retro_system_av_info* info) {
  const FrameBuffer* f = s->machine ? s->machine->frame : nullptr;
  info->geometry.base_width = f && f->width > 0 ? unsigned(f->width) : 768;
  info->geometry.base_height = f && f->height > 0 ? unsigned(f->height) : 512;
  info->geometry.max_width = PICTURE_MAX_WIDTH;
  info->geometry.max_height = PICTURE_MAX_HEIGHT;
  // Fixed, as every mode fills the same 4:3 screen however many pixels it has.
  info->geometry.aspect_ratio = 4.0f / 3.0f;
  info->timing.fps = s->machine ? frame_rate(s->machine) : FALLBACK_FRAME_RATE;
  info->timing.sample_rate = SOUND_RATE;
}

// A mode change: a new vertical rate needs the whole AV info, a new size only the geometry.
void follow_mode(Session* s) {
  const FrameBuffer* f = s->machine->frame;
  const f64 rate = frame_rate(s->machine);
  // Compared exactly, so any change of rate counts. The full AV info carries the geometry too,
  // which is why a new size needs no call of its own in this case.
  if (rate != s->frame_rate) {
    retro_system_av_info info;
    fill_av_info(s, &info);
    environment(RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO, &info);
  } else if (unsigned(f->width) != s->width || unsigned(f->height) != s->height) {
    retro_system_av_info info;
    fill_av_info(s, &info);
    environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &info.geometry);
  }
  s->frame_rate = rate;
  s->width = unsigned(f->width);
  s->height = unsigned(f->height);
}

// ---- content

bool load_content(Session* s, const char* path) {
  // Starting without content is allowed, with empty drives.
  if (!path || !*path) return true;
  const fs::path content = path_from_utf8(path);
  std::string extension = path_to_utf8(content.extension());
  // The cast to unsigned char matters: tolower is undefined for the negative values that bytes of
  // a UTF-8 name can have as plain char.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (extension == ".hdf") {
    // The image becomes the first SASI unit; the other units get empty paths.
    std::string units[SASI_UNITS] = {path};
    hdd_images_attach(&s->hdd, units, s->protect);
    if (!s->hdd.units[0].attached) {
      message("Pelkora: " + std::string(path) + ": the hard-disk image " + s->hdd.units[0].refused, RETRO_LOG_ERROR);
      return false;
    }
    // The SASI controller reaches the images through this callback, set only once the image is
    // known to be attached.
    s->machine->sasi->image_access = hdd_image_access;
    s->machine->sasi->image_access_user = &s->hdd;
    return true;
  }
  if (extension == ".m3u") {
    s->images = m3u_images(content);
    // Either the list could not be read or it holds nothing but blank lines and comments.
    if (s->images.empty()) {
      message("Pelkora: " + std::string(path) + " names no disk image", RETRO_LOG_ERROR);
      return false;
    }
  } else {
    s->images = {path};
  }
  // The first two disks start in the two drives, as a two-disk game wants them.
  for (u32 drive = 0; drive < 2 && drive < s->images.size(); ++drive)
    if (!insert(s, drive, drive)) return false;
  // Noted so that set_eject_state can take this disk out of drive 1 when the user wants it in
  // drive 0.
  if (s->images.size() > 1) s->drive1_image = 1;
  return true;
}

void set_input_descriptors() {
  // Static, so that the table and its texts outlive the call. "C" and "V" stand for Y and X, as in
  // read_pad.
  static const retro_input_descriptor DESCRIPTORS[] = {
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Up"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Down"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Left"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "A"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "B"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "C"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "V"},
      {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Up"},
      {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Down"},
      {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Left"},
      {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right"},
      {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "A"},
      {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "B"},
      {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "C"},
      {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "V"},
      {0, 0, 0, 0, nullptr},
  };
  // The interface takes a non-const pointer even for data it only reads.
  environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(DESCRIPTORS));
}

// The serialized form: the state's length, then a state file's bytes, then zeros up to the fixed size.
constexpr size_t STATE_LENGTH_BYTES = 8;

// Records the drives' file paths with the machine, so that retro_unserialize can tie the disks to
// their files again.
std::vector<u8> state_bytes(Session* s) {
  StateDiskPaths paths;
  for (u32 n = 0; n < 2; ++n) paths.drive[n] = s->disks[n].path;
  return state_save_bytes(s->machine, paths);
}

// Does nothing without a session, so unloading, deinitialising and loading anew can each call it
// freely.
void destroy_session() {
  Session* s = session;
  if (!s) return;
  // Cleared first, so that a callback arriving during the teardown finds no session.
  session = nullptr;
  if (s->machine) {
    // Detach, stop, free, and all of it before the machine goes: the synthesiser was built on the
    // machine's mixer, and the machine holds a pointer to the synthesiser.
    if (s->synth) machine_set_midi_output(s->machine, nullptr, nullptr);
    if (s->synth) s->synth->stop();
    s->synth.reset();
    // Ejects both drives, writing changed disks back.
    machine_destroy(s->machine);
  }
  // Only now, as write_back needs these files while machine_destroy ejects the disks.
  for (DiskFile& disk : s->disks) disk_file_close(disk);
  // Read out before the images are detached. They go to the log only, with no message on the
  // screen.
  for (const std::string& failure : s->hdd.failures) log_printf(RETRO_LOG_ERROR, "%s\n", failure.c_str());
  hdd_images_detach(&s->hdd);
  delete s;
}

}  // namespace

RETRO_API void retro_set_environment(retro_environment_t callback) {
  environment = callback;
  // Lets the front end start the core with no content, in which case retro_load_game may be given
  // null.
  bool no_game = true;
  environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
  unsigned version = 0;
  // The definitions go out in one form only: with categories from version 2 on, otherwise as plain
  // variables.
  if (environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2)
    environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, core_options_v2());
  else
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(core_options_v0()));
  static const retro_controller_description PORT_TYPES[] = {
      {"Joystick", RETRO_DEVICE_JOYPAD},
      {"Keyboard only", retro_device_subclass(RETRO_DEVICE_KEYBOARD, 0)},
      {"None", RETRO_DEVICE_NONE},
  };
  // Two ports with the same three choices; the null entry ends the list.
  static const retro_controller_info PORTS[] = {{PORT_TYPES, 3}, {PORT_TYPES, 3}, {nullptr, 0}};
  environment(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(PORTS));
  unsigned disk_version = 0;
  if (environment(RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION, &disk_version) && disk_version >= 1)
    environment(RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE, &DISK_CONTROL);
  else
    environment(RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE, &DISK_CONTROL);
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { video_refresh = callback; }
// Single samples are not used: all sound goes out in batches from retro_run.
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) { audio_batch = callback; }
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { input_poll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { input_state = callback; }

RETRO_API void retro_init() {
  retro_log_callback log = {nullptr};
  // A front end without a log interface, or one that leaves the pointer null, gets quiet_log.
  log_printf = environment && environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) && log.log ? log.log : quiet_log;
}

RETRO_API void retro_deinit() {
  destroy_session();
  // The front end's logger must not be called once the core has been shut down.
  log_printf = quiet_log;
}

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_get_system_info(retro_system_info* info) {
  // Static, because the record keeps a pointer into the string after the call returns.
  static const std::string version = version_number(program_version());
  *info = {"Pelkora", version.c_str(), "xdf|hdm|dup|img|2hd|dim|hdf|m3u", true, false};
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
  // A Session without a machine makes fill_av_info give its defaults. It is static since its ROM
  // and audio arrays are large for the stack.
  static Session none;
  fill_av_info(session ? session : &none, info);
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset() {
  if (!session) return;
  // Before the restart, so that options waiting for a reset, such as the memory size, apply to it.
  apply_options(session, true);
  machine_restart(session->machine, session->ipl);
  if (session->synth) session->synth->request_reset();
}

// One picture for each call. Options come first, then input, then the machine in slices until a
// frame is delivered, and last the picture and all the sound made meanwhile.
RETRO_API void retro_run() {
  Session* s = session;
  if (!s) return;
  Machine* m = s->machine;
  bool updated = false;
  if (environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) apply_options(s, false);
  // Has to come before the pads and the mouse are read, as input_state answers from this poll.
  input_poll();
  poll_joysticks(&s->joystick);
  poll_mouse(s);
  flush_keys(&s->keyboard);
  // Worked out anew for each run, since the machine can change its display mode in between.
  const f64 slice = 1 / (frame_rate(m) * SLICES_PER_FRAME);
  i32 delivered = 0;
  for (u32 n = 0; n < SLICES_MAX && !delivered; ++n) {
    machine_run_frame(m, slice);
    delivered = m->frame->delivered;
    // Taken after each slice, so the sound covers exactly the time run, however many slices the
    // picture needed.
    push_frame_audio(&s->ring, m->mixer, slice);
  }
  // Before the picture goes out, so that the front end already knows its new size or rate.
  follow_mode(s);
  const FrameBuffer* f = m->frame;
  video_refresh(f->origin, unsigned(f->width), unsigned(f->height), f->stride);
  const u32 frames = host_ring_take(&s->ring, s->audio, AUDIO_FRAMES_MAX);
  // The front end may take fewer frames than offered, so the rest is offered again; when it takes
  // none, the rest is dropped rather than waited on.
  for (u32 done = 0; done < frames;) {
    const size_t taken = audio_batch(&s->audio[done].left, frames - done);
    if (!taken) break;
    done += u32(taken);
  }
}

// Constant while a content is loaded, because front ends set aside their buffers by it.
RETRO_API size_t retro_serialize_size() { return session ? session->state_size : 0; }

RETRO_API bool retro_serialize(void* data, size_t size) {
  if (!session || size < session->state_size) return false;
  const std::vector<u8> bytes = state_bytes(session);
  // An empty result means that saving failed. The size test guards the copies below and keeps the
  // subtraction in the memset from going below zero.
  if (bytes.empty() || bytes.size() + STATE_LENGTH_BYTES > session->state_size) {
    log_printf(RETRO_LOG_ERROR, "Pelkora: the state does not fit in %zu bytes\n", session->state_size);
    return false;
  }
  u8* out = static_cast<u8*>(data);
  const u64 length = bytes.size();
  std::memcpy(out, &length, STATE_LENGTH_BYTES);
  std::memcpy(out + STATE_LENGTH_BYTES, bytes.data(), bytes.size());
  // With a fixed size of 5000 and a state of 1000 bytes, the length fills bytes 0 to 7, the state
  // 8 to 1007 and zeros the rest, so no leftovers of the buffer get into the saved state.
  std::memset(out + STATE_LENGTH_BYTES + bytes.size(), 0, session->state_size - STATE_LENGTH_BYTES - bytes.size());
  return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
  if (!session || size < STATE_LENGTH_BYTES) return false;
  const u8* in = static_cast<const u8*>(data);
  u64 length = 0;
  std::memcpy(&length, in, STATE_LENGTH_BYTES);
  // Written as a subtraction, which the test above keeps from wrapping; length + 8 could overflow
  // with a damaged length.
  if (length > size - STATE_LENGTH_BYTES) return false;
  // The stored length cuts off the zeros behind the state.
  session->state.assign(in + STATE_LENGTH_BYTES, in + STATE_LENGTH_BYTES + length);
  StateDiskPaths paths;
  const StateOutcome r = state_load_bytes(session->machine, session->state, &paths);
  if (r.result != StateResult::done) {
    log_printf(RETRO_LOG_ERROR, "Pelkora: the state was refused (%s)\n", r.detail.c_str());
    return false;
  }
  // The state's disks go back to the files it names, if those are still the ones in the drives.
  for (u32 n = 0; n < 2; ++n) {
    const FloppyDrive& d = session->machine->fdd->drive[n];
    DiskFile& disk = session->disks[n];
    // The state had no disk in this drive, so the file that was open for it is let go.
    if (!d.image) {
      disk_file_close(disk);
      continue;
    }
    disk_file_adopt(disk, paths.drive[n], d.image_size, d.format_type, d.disk, session->disks[1 - n], session->protect);
  }
  return true;
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API bool retro_load_game(const retro_game_info* game) {
  destroy_session();
  // Owned here until the end, so an early return frees it; `session` is only a plain pointer to it
  // in the meantime.
  auto s = std::make_unique<Session>();
  settings_defaults(&s->settings);
  if (!load_roms(s.get())) return false;
  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
    log_printf(RETRO_LOG_ERROR, "Pelkora: the front end cannot take XRGB8888 pictures\n");
    return false;
  }
  Machine* m = s->machine = machine_create(s->ipl, s->cgrom);
  if (!m) {
    log_printf(RETRO_LOG_ERROR, "Pelkora: the machine could not be created (out of memory?)\n");
    return false;
  }
  m->fdd->write_back = write_back;
  // The callback gets the Session this way and not through `session`, which is already null when
  // destroy_session or the failure path below has the machine eject its disks.
  m->fdd->write_back_user = s.get();
  s->keyboard.machine = s->joystick.machine = m;
  s->keyboard.settings = s->joystick.settings = &s->settings;
  s->joystick.read = read_pad;
  session = s.get();
  if (!load_content(s.get(), game ? game->path : nullptr)) {
    session = nullptr;
    // Ejects what load_content managed to insert, and so has to come before the files are closed
    // and the Session is freed.
    machine_destroy(m);
    for (DiskFile& disk : s->disks) disk_file_close(disk);
    hdd_images_detach(&s->hdd);
    return false;
  }
  // After load_content, because the configuration takes in which hard-disk units answer.
  apply_options(s.get(), true);
  retro_keyboard_callback keyboard = {key_event};
  environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
  set_input_descriptors();
  s->frame_rate = frame_rate(m);
  // Zero before the first picture, although the front end is told 768 by 512 then; the first
  // picture with a size therefore counts as a change.
  s->width = unsigned(std::max(m->frame->width, 0));
  s->height = unsigned(std::max(m->frame->height, 0));
  // Fixed for the run: room for the largest disk image in each drive beside the rest.
  s->state_size = STATE_LENGTH_BYTES + state_bytes(s.get()).size() + 2 * FLOPPY_STATE_MAX;
  // From here on `session` is the owner, and destroy_session frees it.
  s.release();
  return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game() { destroy_session(); }

// 0 is the interface's NTSC region; the true rate is given by the AV info.
RETRO_API unsigned retro_get_region() { return 0; }

// The pointers lead into the machine and are good only until it is destroyed.
RETRO_API void* retro_get_memory_data(unsigned id) {
  if (!session) return nullptr;
  if (id == RETRO_MEMORY_SAVE_RAM) return session->machine->sram;
  if (id == RETRO_MEMORY_SYSTEM_RAM) return session->machine->ram;
  return nullptr;
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
  if (!session) return 0;
  if (id == RETRO_MEMORY_SAVE_RAM) return SRAM_SIZE;
  // The size the machine has now, not the one chosen in the options, which may still be waiting
  // for a reset.
  if (id == RETRO_MEMORY_SYSTEM_RAM) return session->machine->ram_size;
  return 0;
}
