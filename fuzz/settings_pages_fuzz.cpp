// The settings dialog's data side without a window: any settings file read into the record, then
// any sequence of the edits the dialog makes (a control's value, a key assignment, hard disks
// added and removed, the serial port typed, a page's defaults), each checked as the dialog relies
// on it: a combo shows an entry it has, the key map stays the mirror of its reverse, the serial
// choice and its text rebuild the value, and a record that can be stored reads back the same.
//
// Input: the length of the settings text in two bytes, the text, then pairs of an operation and
// a value, some followed by more bytes.

#include <memory>
#include <string>
#include <string_view>

#include "host/keyboard.h"
#include "host/profile.h"
#include "host/settings.h"
#include "host/settings_pages.h"

namespace {

struct Reader {
  const u8* data;
  size_t size;
  bool empty() const { return size == 0; }
  u8 byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  i32 word() { return i32(u32(byte()) | u32(byte()) << 8 | u32(byte()) << 16 | u32(byte()) << 24); }
  std::string text() {
    const size_t n = std::min<size_t>(byte(), size);
    std::string s(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return s;
  }
};

void check_key_map(const Settings& s) {
  for (u32 code = 0; code < X68K_KEY_CODES; ++code)
    if (const u16 slot = s.key_slot[code]; slot != 0 && (slot >= KEY_SLOTS || s.key_map[slot] != code)) __builtin_trap();
}

void check_serial(const std::string& value) {
  const u32 kind = serial_kind_index(value);
  if (kind >= std::size(SERIAL_KIND_CHOICES)) __builtin_trap();
  const std::string detail = serial_detail(value);
  if (serial_kind_has_detail(kind) && value.starts_with(SERIAL_PREFIXES[kind]) && serial_value(kind, detail) != value)
    __builtin_trap();
}

bool storable(const Settings& s) {
  if (!Profile::storable(s.midi_soundfont) || !Profile::storable(s.serial_port) || !Profile::storable(s.serial_token))
    return false;
  for (const std::string& path : s.sasi)
    if (!Profile::storable(path)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (size < 2) return 0;
  size_t text_size = std::min(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
  Profile profile;
  profile.parse(std::string_view(reinterpret_cast<const char*>(data + 2), text_size));
  auto s = std::make_unique<Settings>();
  settings_defaults(s.get());
  settings_read(s.get(), profile);
  Reader in{data + 2 + text_size, size - 2 - text_size};
  const std::span<const SettingControl> controls = settings_controls();
  while (!in.empty()) {
    const u8 op = in.byte(), value = in.byte();
    switch (op % 7) {
      case 0: {
        const SettingControl& c = controls[value % controls.size()];
        s.get()->*c.field = in.word();
        const i32 v = s.get()->*c.field;
        if (c.kind == ControlKind::Combo) {
          const i32 index = combo_index(c, v);
          if (index < 0 || index >= i32(c.choices.size())) __builtin_trap();
          if (index != 0 && combo_value(c, index) != v) __builtin_trap();
        }
        if (c.kind == ControlKind::Slider && slider_text(c, v).empty()) __builtin_trap();
        break;
      }
      case 1: {
        // The capture dialog turns a fixed key's slot away before it is assigned.
        const u32 slot = u32(in.word()) % KEY_SLOTS;
        if (!fixed_key_at(slot)) key_assign_reporting(s.get(), key_button_entry(value % KEY_BUTTON_COUNT), slot);
        check_key_map(*s);
        break;
      }
      case 2: {
        const u32 before = sasi_rows(*s);
        const std::string path = in.text();
        if (sasi_add(s.get(), path) != (before < SASI_UNITS && !path.empty())) __builtin_trap();
        break;
      }
      case 3:
        sasi_remove(s.get(), value % (SASI_UNITS + 2));
        break;
      case 4:
        s->serial_port = in.text();
        check_serial(s->serial_port);
        break;
      case 5:
        settings_page_defaults(s.get(), SETTINGS_PAGES[value % SETTINGS_PAGE_COUNT].id);
        break;
      case 6:
        midi_device_fit(s.get(), value % 8);
        if (s->midi_device_id < -1 || s->midi_device_id >= i32(value % 8)) __builtin_trap();
        break;
    }
  }
  check_key_map(*s);
  check_serial(s->serial_port);
  settings_problem(*s);
  settings_fit(s.get());
  if (!storable(*s)) return 0;
  Profile written;
  settings_write(s.get(), &written);
  auto back = std::make_unique<Settings>();
  settings_defaults(back.get());
  settings_read(back.get(), written);
  if (settings_changes(*s, *back).any()) __builtin_trap();
  return 0;
}
