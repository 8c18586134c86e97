/*
 * Carries host key events to the emulated keyboard as X68000 key codes. A physical key's code
 * becomes a host slot, the settings' key map turns the slot into an X68000 code, and the change
 * joins a queue that the machine drains through a callback while it runs. Typed text and
 * controller buttons join the same queue past the map. The map is kept in two directions, key_map
 * from slot to code and key_slot from code to slot, and both have to change together. Slot 0 means
 * no key throughout, so a map must be loaded or set to defaults before keys do anything.
 */
#include "keyboard.h"

#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "profile.h"
#include "settings.h"
#include "typing.h"

// An entry's position is the number key_assign takes. The assignable keys stand before the fixed
// ones, and key_map_load relies on that order. SHIFT is listed twice with the same code and slot,
// so both entries act on one mapping. A default slot of 0, as for BREAK, leaves the key without a
// host key, and slots from 0x100 up carry KEY_EXTENDED.
const X68kKey X68K_KEYS[X68K_KEY_COUNT] = {
    {"BREAK", 0x61, true, 0},
    {"COPY", 0x62, true, 0x15D},
    {"ESC", 0x01, true, 0x01B},
    {"TAB", 0x10, true, 0x009},
    {"CTRL", 0x71, true, 0x011},
    {"SHIFT", 0x70, true, 0x010},
    {"SHIFT", 0x70, true, 0x010},
    {"ひらがな", 0x5F, true, 0x15B},
    {"XF1", 0x55, true, 0x012},
    {"XF2", 0x56, true, 0x01D},
    {"XF3", 0x57, true, 0x01C},
    {"XF4", 0x58, true, 0x0F2},
    {"XF5", 0x59, true, 0x112},
    {"全角", 0x60, true, 0x15C},
    {"BS", 0x0F, true, 0x008},
    {"かな", 0x5A, true, 0x02C},
    {"ローマ字", 0x5B, true, 0x091},
    {"コード入力", 0x5C, true, 0x013},
    {"CAPS", 0x5D, true, 0x014},
    {"記号入力", 0x52, true, 0x1AD},
    {"登録", 0x53, true, 0x1AE},
    {"HELP", 0x54, true, 0x1AF},
    {"HOME", 0x36, true, 0x124},
    {"INS", 0x5E, true, 0x12D},
    {"DEL", 0x37, true, 0x12E},
    {"CLR", 0x3F, true, 0x190},
    {"ROLLUP", 0x38, true, 0x121},
    {"ROLLDOWN", 0x39, true, 0x122},
    {"UNDO", 0x3A, true, 0x123},
    {"テンキー /", 0x40, true, 0x16F},
    {"テンキー *", 0x41, true, 0x06A},
    {"テンキー -", 0x42, true, 0x06D},
    {"テンキー 7", 0x43, true, 0x067},
    {"テンキー 8", 0x44, true, 0x068},
    {"テンキー 9", 0x45, true, 0x069},
    {"テンキー +", 0x46, true, 0x06B},
    {"テンキー 4", 0x47, true, 0x064},
    {"テンキー 5", 0x48, true, 0x065},
    {"テンキー 6", 0x49, true, 0x066},
    {"テンキー =", 0x4A, true, 0x00C},
    {"テンキー 1", 0x4B, true, 0x061},
    {"テンキー 2", 0x4C, true, 0x062},
    {"テンキー 3", 0x4D, true, 0x063},
    {"テンキー 0", 0x4F, true, 0x060},
    {"テンキー ,", 0x50, true, 0x0C2},
    {"テンキー .", 0x51, true, 0x06E},
    {"テンキー ENTER", 0x4E, true, 0x10D},
    {"カーソルキー ←", 0x3B, true, 0x125},
    {"カーソルキー ↑", 0x3C, true, 0x126},
    {"カーソルキー ↓", 0x3E, true, 0x128},
    {"カーソルキー →", 0x3D, true, 0x127},
    {"OPT1", 0x72, true, 0x07A},
    {"OPT2", 0x73, true, 0x07B},
    {"_ ろ", 0x34, true, 0x0E2},
    {"\\ | _", 0x0E, true, 0x0DC},
    {"ENTER", 0x1D, false, 0x00D},
    {"スペースバー", 0x35, false, 0x020},
    {"F1", 0x63, false, 0x070},
    {"F2", 0x64, false, 0x071},
    {"F3", 0x65, false, 0x072},
    {"F4", 0x66, false, 0x073},
    {"F5", 0x67, false, 0x074},
    {"F6", 0x68, false, 0x075},
    {"F7", 0x69, false, 0x076},
    {"F8", 0x6A, false, 0x077},
    {"F9", 0x6B, false, 0x078},
    {"F10", 0x6C, false, 0x079},
    {"0", 0x0B, false, 0x030},
    {"1", 0x02, false, 0x031},
    {"2", 0x03, false, 0x032},
    {"3", 0x04, false, 0x033},
    {"4", 0x05, false, 0x034},
    {"5", 0x06, false, 0x035},
    {"6", 0x07, false, 0x036},
    {"7", 0x08, false, 0x037},
    {"8", 0x09, false, 0x038},
    {"9", 0x0A, false, 0x039},
    {"A", 0x1E, false, 0x041},
    {"B", 0x2E, false, 0x042},
    {"C", 0x2C, false, 0x043},
    {"D", 0x20, false, 0x044},
    {"E", 0x13, false, 0x045},
    {"F", 0x21, false, 0x046},
    {"G", 0x22, false, 0x047},
    {"H", 0x23, false, 0x048},
    {"I", 0x18, false, 0x049},
    {"J", 0x24, false, 0x04A},
    {"K", 0x25, false, 0x04B},
    {"L", 0x26, false, 0x04C},
    {"M", 0x30, false, 0x04D},
    {"N", 0x2F, false, 0x04E},
    {"O", 0x19, false, 0x04F},
    {"P", 0x1A, false, 0x050},
    {"Q", 0x11, false, 0x051},
    {"R", 0x14, false, 0x052},
    {"S", 0x1F, false, 0x053},
    {"T", 0x15, false, 0x054},
    {"U", 0x17, false, 0x055},
    {"V", 0x2D, false, 0x056},
    {"W", 0x12, false, 0x057},
    {"X", 0x2B, false, 0x058},
    {"Y", 0x16, false, 0x059},
    {"Z", 0x2A, false, 0x05A},
    {"-", 0x0C, false, 0x0BD},
    {"^", 0x0D, false, 0x0DE},
    {"@", 0x1B, false, 0x0C0},
    {"[", 0x1C, false, 0x0DB},
    {";", 0x27, false, 0x0BB},
    {":", 0x28, false, 0x0BA},
    {"]", 0x29, false, 0x0DD},
    {",", 0x31, false, 0x0BC},
    {".", 0x32, false, 0x0BE},
    {"/", 0x33, false, 0x0BF},
};

// Slots are walked upwards, so a code found in several slots keeps the highest one as its reverse
// entry. Codes with no slot stay 0.
void key_map_rebuild_reverse(Settings* s) {
  std::memset(s->key_slot, 0, sizeof s->key_slot);
  for (u32 slot = 0; slot < KEY_SLOTS; ++slot)
    if (s->key_map[slot]) s->key_slot[s->key_map[slot] & 0x7F] = u16(slot);
}

void key_map_defaults(Settings* s) {
  std::memset(s->key_map, 0, sizeof s->key_map);
  // Without the test, BREAK would be put in slot 0, which has to stay empty because it stands for
  // no key.
  for (const X68kKey& k : X68K_KEYS)
    if (k.default_slot) s->key_map[k.default_slot] = k.code;
  key_map_rebuild_reverse(s);
}

// The result 0 also tests as false, which key_map_load uses to leave a key unassigned.
HostKey host_key_from_stored(i32 stored) {
  return stored > 0 && stored < i32(KEY_SLOTS) ? HostKey(stored) : HostKey(0);
}

// The number that reads back as the same key, so that the rule lives in the reading direction.
i32 host_key_stored(HostKey key) { return i32(host_key_from_stored(i32(key))); }

// Two hex digits make "KEY_0F" six characters, so the name and its terminator fit the eight bytes.
void key_setting_name(char (&name)[8], u8 code) { std::snprintf(name, sizeof name, "KEY_%02X", code); }

void key_map_load(Settings* s, const Profile& profile) {
  std::memset(s->key_map, 0, sizeof s->key_map);
  for (const X68kKey& k : X68K_KEYS) {
    // Fixed keys ignore the profile. Coming last in the table, they also take their slot back from
    // an assignable key whose setting names it: a KEY_01 of 0x0D is overwritten by ENTER.
    if (!k.assignable) {
      s->key_map[k.default_slot] = k.code;
      continue;
    }
    char name[8];
    key_setting_name(name, k.code);
    // A missing setting falls back to the default slot, so ESC gets 0x1B. Among assignable keys
    // that name the same slot, the later table entry wins.
    const i32 stored = profile.get_int("SETTING", name, host_key_stored(HostKey(k.default_slot)));
    if (const HostKey key = host_key_from_stored(stored)) s->key_map[key] = k.code;
  }
  key_map_rebuild_reverse(s);
}

// Saves from the reverse map, so key_slot must be up to date. A key without a slot is written as 0
// and not skipped, since a missing value would load as the default slot again.
void key_map_save(const Settings* s, Profile* profile) {
  for (const X68kKey& k : X68K_KEYS) {
    if (!k.assignable) continue;
    char name[8];
    key_setting_name(name, k.code);
    profile->set_int("SETTING", name, host_key_stored(HostKey(s->key_slot[k.code])));
  }
}

// Keeps the two maps matched by undoing both old links before making the new one. Giving TAB
// (entry 3, code 0x10) the slot 0x1B clears key_map[0x09], then ESC's key_slot[0x01], and last
// links 0x1B with 0x10. ESC is left without a host key. An entry or slot out of range changes
// nothing.
void key_assign(Settings* s, u32 entry, u32 slot) {
  if (entry >= X68K_KEY_COUNT || slot >= KEY_SLOTS) return;
  u8 code = X68K_KEYS[entry].code;
  // When a key is given the slot it already has, this empties the slot first, so the test for
  // another owner below finds none and the key is simply linked again.
  if (u32 current = s->key_slot[code]) s->key_map[current] = 0;
  s->key_slot[code] = 0;
  if (slot == 0) return;
  if (u8 other = s->key_map[slot]) s->key_slot[other] = 0;
  s->key_map[slot] = code;
  s->key_slot[code] = u16(slot);
}

namespace {

// Linux input key code -> host slot, as Windows reports each key of a 106/109-key keyboard with
// Num Lock on (keypad keys give their digits whatever the lock state).
struct ScancodeSlot {
  u16 code;
  u16 slot;
};

// Several physical keys may share a slot, as the two Shift keys do with 0x10, and then the key map
// cannot tell them apart. Keys that Windows reports as extended have 0x100 added: left Ctrl is
// 0x011 and right Ctrl 0x111, so each can be mapped by itself. A code should be listed once, as
// the search stops at its first match.
constexpr ScancodeSlot SCANCODE_SLOTS[] = {
    {1, 0x01B},    // Esc
    {2, 0x031},   {3, 0x032},   {4, 0x033},   {5, 0x034},   {6, 0x035},
    {7, 0x036},   {8, 0x037},   {9, 0x038},   {10, 0x039},  {11, 0x030},
    {12, 0x0BD},   // - =
    {13, 0x0DE},   // ^ ~
    {14, 0x008},   // Backspace
    {15, 0x009},   // Tab
    {16, 0x051},  {17, 0x057},  {18, 0x045},  {19, 0x052},  {20, 0x054},
    {21, 0x059},  {22, 0x055},  {23, 0x049},  {24, 0x04F},  {25, 0x050},
    {26, 0x0C0},   // @ `
    {27, 0x0DB},   // [ {
    {28, 0x00D},   // Enter
    {29, 0x011},   // left Ctrl
    {30, 0x041},  {31, 0x053},  {32, 0x044},  {33, 0x046},  {34, 0x047},
    {35, 0x048},  {36, 0x04A},  {37, 0x04B},  {38, 0x04C},
    {39, 0x0BB},   // ; +
    {40, 0x0BA},   // : *
    {41, 0x0F3},   // 半角/全角
    {42, 0x010},   // left Shift
    {43, 0x0DD},   // ] }
    {44, 0x05A},  {45, 0x058},  {46, 0x043},  {47, 0x056},  {48, 0x042},
    {49, 0x04E},  {50, 0x04D},
    {51, 0x0BC},  {52, 0x0BE},  {53, 0x0BF},
    {54, 0x010},   // right Shift
    {55, 0x06A},   // keypad *
    {56, 0x012},   // left Alt
    {57, 0x020},   // Space
    {58, 0x014},   // 英数/Caps Lock
    {59, 0x070},  {60, 0x071},  {61, 0x072},  {62, 0x073},  {63, 0x074},
    {64, 0x075},  {65, 0x076},  {66, 0x077},  {67, 0x078},  {68, 0x079},
    {69, 0x190},   // Num Lock
    {70, 0x091},   // Scroll Lock
    {71, 0x067},  {72, 0x068},  {73, 0x069},
    {74, 0x06D},   // keypad -
    {75, 0x064},  {76, 0x065},  {77, 0x066},
    {78, 0x06B},   // keypad +
    {79, 0x061},  {80, 0x062},  {81, 0x063},  {82, 0x060},
    {83, 0x06E},   // keypad .
    {85, 0x0F3},   // 半角/全角 on keyboards that report it apart
    {86, 0x0E2},   // the extra key of 102-key keyboards
    {87, 0x07A},  {88, 0x07B},   // F11, F12
    {89, 0x0E2},   // ろ _
    {92, 0x01C},   // 変換
    {93, 0x0F2},   // カタカナ/ひらがな
    {94, 0x01D},   // 無変換
    {95, 0x0C2},   // keypad , (JIS)
    {96, 0x10D},   // keypad Enter
    {97, 0x111},   // right Ctrl
    {98, 0x16F},   // keypad /
    {99, 0x02C},   // Print Screen
    {100, 0x112},  // right Alt
    {102, 0x124}, {103, 0x126}, {104, 0x121}, {105, 0x125}, {106, 0x127},
    {107, 0x123}, {108, 0x128}, {109, 0x122}, {110, 0x12D}, {111, 0x12E},
    {113, 0x1AD}, {114, 0x1AE}, {115, 0x1AF},  // mute, volume down, volume up
    {117, 0x00C},  // keypad =
    {119, 0x013},  // Pause
    {121, 0x0C2},  // keypad ,
    {124, 0x0DC},  // ¥ |
    {125, 0x15B}, {126, 0x15C},  // left and right Windows keys
    {127, 0x15D},  // Menu
    {183, 0x07C}, {184, 0x07D}, {185, 0x07E}, {186, 0x07F}, {187, 0x080}, {188, 0x081},
    {189, 0x082}, {190, 0x083}, {191, 0x084}, {192, 0x085}, {193, 0x086}, {194, 0x087},  // F13-F24
};

}  // namespace

u32 key_slot_of_scancode(u32 code) {
  for (const ScancodeSlot& e : SCANCODE_SLOTS)
    if (e.code == code) return e.slot;
  // Slot 0 is never given a key by the map functions here, so an unknown key passed on to
  // keyboard_key_down queues nothing.
  return 0;
}

namespace {

// The machine's feed callback: gives one change per call, or -1 when none waits. Taken bytes stay
// in the queue until it runs dry, when it is emptied and the index goes back to 0 together with
// it.
i32 next_key_change(void* user) {
  auto* kb = static_cast<HostKeyboard*>(user);
  if (kb->next >= kb->queue.size()) {
    kb->queue.clear();
    kb->next = 0;
    return -1;
  }
  return kb->queue[kb->next++];
}

// Every change made in this file passes through here, typed text and controller buttons included,
// so a replay's hold stops them all and a recording's log gets the same bytes in the same order as
// the queue.
void queue_change(HostKeyboard* kb, u8 byte) {
  if (kb->held) return;
  kb->queue.push_back(byte);
  if (kb->log) kb->log->push_back(byte);
}

}  // namespace

void keyboard_key_down(HostKeyboard* kb, u32 slot) {
  // The mask keeps the slot inside the map whatever the host reports. A slot with no X68000 key
  // reads as 0 and is ignored.
  if (u8 code = kb->settings->key_map[slot & (KEY_SLOTS - 1)]) queue_change(kb, code);
}

void keyboard_key_up(HostKeyboard* kb, u32 slot) {
  // The release is looked up anew, so it carries the code the slot has now: with 0x1E mapped, 0x9E
  // is queued.
  if (u8 code = kb->settings->key_map[slot & (KEY_SLOTS - 1)]) queue_change(kb, u8(code | 0x80));
}

void keyboard_code_change(HostKeyboard* kb, u8 code, bool down) { queue_change(kb, down ? code : u8(code | 0x80)); }

void flush_keys(HostKeyboard* kb) {
  Machine* m = kb->machine;
  if (!m) {
    // With no machine to take them, waiting changes are dropped, so that old keys do not reach one
    // started later.
    kb->queue.clear();
    kb->next = 0;
    return;
  }
  // Set again at each flush, so a machine that has been replaced is connected too.
  m->keyboard->feed = next_key_change;
  m->keyboard->feed_user = kb;
  // The keyboard is armed only when a change waits; the rest of the queue is then fetched through
  // the feed.
  if (kb->next < kb->queue.size()) keyboard_arm(m->keyboard);
}

// Changes still waiting are thrown away first, or a queued press could arrive after the release
// and leave its key down. The releases go straight to the machine's keyboard, not through the
// queue or its log.
void release_all_keys(HostKeyboard* kb) {
  kb->queue.clear();
  kb->next = 0;
  if (!kb->machine) return;
  keyboard_release_all(kb->machine->keyboard);
}

u32 keyboard_type_text(HostKeyboard* kb, const std::string& text) {
  // The keys that ran the paste (Ctrl of Ctrl+V) must not change what is typed.
  for (u8 modifier : {TYPING_SHIFT, TYPING_CTRL, TYPING_OPT1, TYPING_OPT2}) queue_change(kb, u8(modifier | TYPING_RELEASE));
  u32 left_out = 0;
  // The loop has no step of its own: utf8_next moves i past the character it reads.
  for (size_t i = 0; i < text.size();) {
    char32_t c = utf8_next(text, i);
    // A line ends once, in whichever of CR LF, LF or CR it came.
    if (c == U'\r') {
      // By now i is past the CR, so an LF found here belongs to the same line end and is skipped:
      // "a\r\nb" types one ENTER.
      if (i < text.size() && text[i] == '\n') ++i;
      c = U'\n';
    }
    bool shift = false;
    const TypingKey* key = typing_key(c, &shift);
    if (!key) {
      ++left_out;
      continue;
    }
    // SHIFT goes down before the key and up after it, for each character by itself. A shifted
    // character thus makes four changes and a plain one two, and no SHIFT stays held for the next.
    if (shift) queue_change(kb, TYPING_SHIFT);
    queue_change(kb, key->code);
    queue_change(kb, u8(key->code | TYPING_RELEASE));
    if (shift) queue_change(kb, TYPING_SHIFT | TYPING_RELEASE);
  }
  // Skipped without a machine, where flush_keys would empty the queue just filled.
  if (kb->machine) flush_keys(kb);
  return left_out;
}
