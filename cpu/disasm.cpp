/*
 * Decodes one 68000 instruction into assembler text and its length in bytes. disassemble reads the
 * opcode word and hands it to a Decoder, whose decode picks a method by the top four bits. These
 * methods append to one text buffer and take extension words through one moving position, so
 * operands must be handled in the order their words lie in memory. An encoding that fits no form
 * only clears a flag; decoding may run on, and disassemble then replaces the whole text with a
 * .short of the opcode.
 */
#include "disasm.h"

#include <cstdarg>
#include <cstdio>

namespace pelkora::m68k {
namespace {

// Operand classes of the effective-address field, as bits of the kinds a form accepts.
enum : uint32_t {
  // The bit order is the encoding: kind_of shifts by the mode number, or by 7 plus the register
  // for mode 7, so these values can't be reordered.
  K_DN = 1 << 0,
  K_AN = 1 << 1,
  K_AI = 1 << 2,
  K_PI = 1 << 3,
  K_PD = 1 << 4,
  K_DI = 1 << 5,
  K_IX = 1 << 6,
  K_AW = 1 << 7,
  K_AL = 1 << 8,
  K_PCD = 1 << 9,
  K_PCX = 1 << 10,
  K_IM = 1 << 11,
};
// The twelve kinds together; the classes below are cut from it or listed, and each instruction
// form passes the one it accepts to ea.
constexpr uint32_t ANY = 0xFFF;
constexpr uint32_t DATA = ANY & ~K_AN;
constexpr uint32_t MEMORY = DATA & ~K_DN;
// Modes that give an address without changing a register, so (An)+, -(An) and immediates are left
// out. JMP, JSR, LEA and PEA take just these.
constexpr uint32_t CONTROL = K_AI | K_DI | K_IX | K_AW | K_AL | K_PCD | K_PCX;
constexpr uint32_t ALTERABLE = K_DN | K_AN | K_AI | K_PI | K_PD | K_DI | K_IX | K_AW | K_AL;
constexpr uint32_t DATA_ALT = ALTERABLE & ~K_AN;
constexpr uint32_t MEMORY_ALT = DATA_ALT & ~K_DN;
constexpr uint32_t CONTROL_ALT = CONTROL & ALTERABLE;

// Mode 7 uses the register field as a further mode number: register 2 gives bit 9, K_PCD.
// Registers 5 to 7 give 0, which no accepted class contains, so ea refuses them.
uint32_t kind_of(uint32_t mode, uint32_t reg) { return mode < 7 ? 1u << mode : reg <= 4 ? 1u << (7 + reg) : 0; }

// Indexed by the four-bit condition field and shared by Bcc, DBcc and Scc. Bcc replaces entries 0
// and 1 with bra and bsr, and DBcc replaces entry 1 with dbra.
constexpr const char* CONDITIONS[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                        "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};
constexpr char SIZE_LETTER[3] = {'b', 'w', 'l'};

// The state of one decode, good for a single instruction. disassemble fills the first six fields
// by position, so their order matters.
struct Decoder {
  uint32_t pc;
  uint32_t next;  // the next extension word
  DisasmRead read;
  void* user;
  DisasmName name;
  void* name_user;
  // Once false it stays false, and the text gathered so far is worthless. Callers need not stop at
  // once, since the check comes after decode returns.
  bool ok = true;
  char text[112] = {};
  // Characters in text without the terminator; it never passes 111, so the terminator has room.
  uint32_t used = 0;
  // The address a comment names: a branch target or a PC-relative operand.
  bool has_target = false;
  uint32_t target = 0;

  // Appends at the end of the text. vsnprintf returns the length it wanted, not the length it
  // wrote, so an overlong piece has to be clamped to the last byte or the next append would start
  // outside the buffer.
  void put(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (used >= sizeof text) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text + used, sizeof text - used, format, args);
    va_end(args);
    if (n > 0) used = used + uint32_t(n) < sizeof text ? used + uint32_t(n) : uint32_t(sizeof text - 1);
  }

  // Takes the next extension word. Just the address given to the reader is cut to 24 bits; next
  // runs on uncut, so next - pc is still the length when an instruction wraps past 0xFFFFFE to
  // address 0.
  uint16_t word() {
    uint16_t w = read(user, next & 0xFFFFFF);
    next += 2;
    return w;
  }
  // Immediate data of size 0, 1 or 2. A byte still takes up a whole word, with its value in the
  // low half.
  uint32_t ext(int size) {
    if (size == 2) {
      // The high word is read in its own statement because the operands of | have no fixed order
      // of evaluation, and each call moves next.
      uint32_t hi = word();
      return hi << 16 | word();
    }
    uint32_t w = word();
    return size == 0 ? w & 0xFF : w;
  }

  void name_target(uint32_t address) {
    has_target = true;
    target = address & 0xFFFFFF;
  }

  void mnemonic(const char* m, int size = -1) {
    if (size >= 0) put("%s.%c ", m, SIZE_LETTER[size]);
    else put("%s ", m);
  }

  void immediate(uint32_t value, int size) {
    if (size == 0) value &= 0xFF;
    put("#0x%x", value);
  }

  // Brief extension word: bit 15 picks an address register, bits 14 to 12 its number, bit 11 a
  // long index, the low byte a signed displacement. With base %a0, 0x08FC gives (-4,%a0,%d0.l).
  void index(const char* base) {
    uint16_t e = word();
    // Scale and the full format are not the 68000's: such a word is no instruction of it.
    if (e & 0x0700) ok = false;
    put("(%d,%s,%%%c%u.%c)", int(int8_t(e)), base, e & 0x8000 ? 'a' : 'd', (e >> 12) & 7,
        e & 0x0800 ? 'l' : 'w');
  }

  // An effective address of a `size` operand (0 byte, 1 word, 2 long), refused outside `allowed`.
  void ea(uint32_t mode, uint32_t reg, int size, uint32_t allowed) {
    // Checked before any extension word is taken. Address registers have no byte form, so that
    // pair is refused here even where the caller allows An, as ADDQ and MOVE do.
    uint32_t kind = kind_of(mode, reg);
    if (!(kind & allowed) || (kind == K_AN && size == 0)) {
      ok = false;
      return;
    }
    switch (mode) {
      case 0: return put("%%d%u", reg);
      case 1: return put("%%a%u", reg);
      case 2: return put("(%%a%u)", reg);
      case 3: return put("(%%a%u)+", reg);
      case 4: return put("-(%%a%u)", reg);
      case 5: return put("(%d,%%a%u)", int(int16_t(word())), reg);
      case 6: {
        char base[4] = {'%', 'a', char('0' + reg), 0};
        return index(base);
      }
    }
    switch (reg) {
      case 0: {
        // A short absolute address is sign-extended: 0x8000 prints as 0xffff8000 and names
        // 0xFF8000 after the cut to 24 bits.
        uint32_t a = uint32_t(int32_t(int16_t(word())));
        put("(0x%x).w", a);
        return name_target(a);
      }
      case 1: {
        uint32_t a = ext(2);
        put("(0x%x).l", a);
        return name_target(a);
      }
      case 2: {
        // The displacement counts from its own extension word, not from the opcode, so next is
        // saved before word moves it. With that word at 0x1002, a displacement of 6 names 0x1008.
        uint32_t base = next;
        int32_t d = int16_t(word());
        put("(%d,%%pc)", d);
        return name_target(base + uint32_t(d));
      }
      case 3: {
        uint32_t base = next;
        // Peeks at the word without moving next, as index takes the same word again below. The
        // named address leaves out the index register, whose value is unknown here.
        uint16_t e = read(user, next & 0xFFFFFF);
        name_target(base + uint32_t(int32_t(int8_t(e))));
        return index("%pc");
      }
      // Only register 4, the immediate, gets here: kind_of gave 0 for 5 to 7 and they were refused
      // above.
      default: return immediate(ext(size), size);
    }
  }
  void ea(uint32_t op, int size, uint32_t allowed) { ea((op >> 3) & 7, op & 7, size, allowed); }

  void comma() { put(","); }

  // A branch target, as the assembler takes it: from the instruction's own address.
  void relative(uint32_t to) {
    // The unsigned difference turned signed gives backward branches a minus sign. For 0x6608 at
    // 0x1000 the target is 0x100A and the text ends in .+10.
    int32_t offset = int32_t(to - pc);
    put(offset < 0 ? ".%d" : ".+%d", offset);
    name_target(to);
  }

  // A register list of MOVEM; `reversed` for -(An), whose mask runs from %a7 to %d0.
  void registers(uint16_t mask, bool reversed) {
    // An empty mask has no register to name, so it is written as a number.
    if (!mask) return put("#0");
    bool first = true;
    for (int r = 0; r < 16;) {
      // Maps register n, 0 to 7 for data and 8 to 15 for address registers, to its mask bit.
      // 0x4303 read forward and 0xC0C2 read reversed both give %d0-%d1/%a0-%a1/%a6.
      auto has = [&](int n) { return (mask >> (reversed ? 15 - n : n)) & 1; };
      if (!has(r)) {
        ++r;
        continue;
      }
      // A run ends at %d7 even if %a0 is set too, because a range may not mix the two kinds of
      // register.
      int last = r;
      while (last + 1 < 16 && (last + 1) / 8 == r / 8 && has(last + 1)) ++last;
      put("%s%%%c%d", first ? "" : "/", r < 8 ? 'd' : 'a', r & 7);
      if (last > r) put("-%%%c%d", last < 8 ? 'd' : 'a', last & 7);
      first = false;
      r = last + 1;
    }
  }

  void decode(uint16_t op);
  void line0(uint16_t op);
  void line4(uint16_t op);
  void line5(uint16_t op);
  void arithmetic(uint16_t op, const char* name);
  void logic(uint16_t op, const char* name, const char* bcd, const char* multiply, const char* divide, bool has_exg);
  void compare(uint16_t op);
  void shift(uint16_t op);
};

// Size field 00 01 10 as 0 1 2; 3 for 11.
int size_field(uint16_t op) { return (op >> 6) & 3; }

void Decoder::line0(uint16_t op) {
  const int size = size_field(op);
  // Immediates to the condition codes and the status register.
  static constexpr struct {
    uint16_t op;
    const char* name;
  } TO_STATUS[] = {{0x003C, "ori.b"},  {0x007C, "ori.w"},  {0x023C, "andi.b"},
                   {0x027C, "andi.w"}, {0x0A3C, "eori.b"}, {0x0A7C, "eori.w"}};
  // These opcodes have the operand field of an immediate, which the general path below would
  // refuse as a destination, so they are matched first.
  for (const auto& s : TO_STATUS) {
    if (op != s.op) continue;
    put("%s ", s.name);
    immediate(word(), op & 0x40 ? 1 : 0);
    return put(op & 0x40 ? ",%%sr" : ",%%ccr");
  }
  if (op & 0x100) {
    const uint32_t d = (op >> 9) & 7;
    // Bit operations can't work on an address register; that mode encodes MOVEP instead.
    if (((op >> 3) & 7) == 1) {
      const bool is_long = op & 0x40;
      const int32_t disp = int16_t(word());
      mnemonic("movep", is_long ? 2 : 1);
      if (op & 0x80) return put("%%d%u,(%d,%%a%u)", d, disp, op & 7);
      return put("(%d,%%a%u),%%d%u", disp, op & 7, d);
    }
    static constexpr const char* BITS[4] = {"btst", "bchg", "bclr", "bset"};
    const int which = (op >> 6) & 3;
    put("%s %%d%u,", BITS[which], d);
    // BTST does not write its operand, so it alone also takes PC-relative and immediate ones.
    return ea(op, 0, which == 0 ? DATA : DATA_ALT);
  }
  const uint32_t kind = (op >> 9) & 7;
  if (kind == 4) {
    static constexpr const char* BITS[4] = {"btst", "bchg", "bclr", "bset"};
    const int which = (op >> 6) & 3;
    // The bit number's word comes before the extension words of the operand, so it is taken first.
    const uint16_t bit = word();
    if (bit & 0xFF00) ok = false;
    put("%s #%u,", BITS[which], bit & 0xFF);
    return ea(op, 0, which == 0 ? DATA & ~K_IM : DATA_ALT);
  }
  static constexpr const char* IMMEDIATES[8] = {"ori", "andi", "subi", "addi", nullptr, "eori", "cmpi", nullptr};
  // Kind 7 has no instruction here, and kind 4 returned above.
  if (!IMMEDIATES[kind] || size == 3) {
    ok = false;
    return;
  }
  mnemonic(IMMEDIATES[kind], size);
  immediate(ext(size), size);
  comma();
  ea(op, size, DATA_ALT);
}

void Decoder::line4(uint16_t op) {
  const uint32_t mode = (op >> 3) & 7;
  const uint32_t reg = op & 7;
  const int size = size_field(op);
  static constexpr struct {
    uint16_t op;
    const char* name;
  } FIXED[] = {{0x4AFC, "illegal"}, {0x4E70, "reset"}, {0x4E71, "nop"},   {0x4E73, "rte"},
               {0x4E75, "rts"},     {0x4E76, "trapv"}, {0x4E77, "rtr"}};
  for (const auto& f : FIXED)
    if (op == f.op) return put("%s", f.name);
  if (op == 0x4E72) {
    put("stop ");
    return immediate(word(), 1);
  }
  if ((op & 0xFFF0) == 0x4E40) return put("trap #%u", op & 15);
  if ((op & 0xFFF8) == 0x4E50) return put("link.w %%a%u,#%d", reg, int(int16_t(word())));
  if ((op & 0xFFF8) == 0x4E58) return put("unlk %%a%u", reg);
  if ((op & 0xFFF8) == 0x4E60) return put("move.l %%a%u,%%usp", reg);
  if ((op & 0xFFF8) == 0x4E68) return put("move.l %%usp,%%a%u", reg);
  if ((op & 0xFFC0) == 0x4E80 || (op & 0xFFC0) == 0x4EC0) {
    mnemonic(op & 0x40 ? "jmp" : "jsr");
    return ea(op, 1, CONTROL);
  }
  if ((op & 0xF1C0) == 0x41C0) {
    mnemonic("lea");
    ea(op, 2, CONTROL);
    return put(",%%a%u", (op >> 9) & 7);
  }
  if ((op & 0xF1C0) == 0x4180) {
    mnemonic("chk", 1);
    ea(op, 1, DATA);
    return put(",%%d%u", (op >> 9) & 7);
  }
  // LEA and CHK are the forms of this line with bit 8 set and are done by now, so the switch below
  // sees only even values.
  if (op & 0x100) {
    ok = false;
    return;
  }
  switch ((op >> 8) & 0xF) {
    case 0x0:
    case 0x2:
    case 0x4:
    case 0x6:
      if (size == 3) {
        // MOVE from CCR came with the 68010.
        if ((op & 0xFFC0) == 0x42C0) break;
        if ((op & 0xFFC0) == 0x40C0) {
          put("move.w %%sr,");
          return ea(op, 1, DATA_ALT);
        }
        mnemonic("move", 1);
        ea(op, 1, DATA);
        return put((op & 0xFFC0) == 0x44C0 ? ",%%ccr" : ",%%sr");
      } else {
        static constexpr const char* NAMES[4] = {"negx", "clr", "neg", "not"};
        mnemonic(NAMES[(op >> 9) & 3], size);
        return ea(op, size, DATA_ALT);
      }
    case 0x8:
      if (size == 0) {
        mnemonic("nbcd", 0);
        return ea(op, 0, DATA_ALT);
      }
      if (size == 1) {
        if (mode == 0) return put("swap %%d%u", reg);
        mnemonic("pea");
        return ea(op, 2, CONTROL);
      }
      // Sizes 2 and 3 are word and long for EXT and MOVEM alike. Mode 0 is EXT, as MOVEM has no
      // register operand; the rest falls through to MOVEM.
      if (mode == 0) return put("ext.%c %%d%u", size == 2 ? 'w' : 'l', reg);
      [[fallthrough]];
    case 0xC: {
      if (size < 2) break;
      const bool to_memory = !(op & 0x0400);
      const int msize = size == 2 ? 1 : 2;
      // The mask follows the opcode directly, ahead of the operand's own words, even when loading
      // from memory, where the list is printed last.
      const uint16_t mask = word();
      mnemonic("movem", msize);
      if (to_memory) {
        // Predecrement stores run from the highest register down, and their mask is mirrored to
        // match.
        registers(mask, mode == 4);
        comma();
        return ea(op, msize, CONTROL_ALT | K_PD);
      }
      ea(op, msize, CONTROL | K_PI);
      comma();
      return registers(mask, false);
    }
    case 0xA:
      if (size == 3) {
        mnemonic("tas", 0);
        return ea(op, 0, DATA_ALT);
      }
      mnemonic("tst", size);
      return ea(op, size, DATA_ALT);
  }
  // Reached by the breaks above and by second digits with no case.
  ok = false;
}

void Decoder::line5(uint16_t op) {
  const int size = size_field(op);
  if (size == 3) {
    const char* cc = CONDITIONS[(op >> 8) & 15];
    if (((op >> 3) & 7) == 1) {
      put("db%s %%d%u,", ((op >> 8) & 15) == 1 ? "ra" : cc, op & 7);
      // Saved before word moves next: the displacement counts from the word that holds it.
      const uint32_t base = next;
      return relative(base + uint32_t(int32_t(int16_t(word()))));
    }
    put("s%s ", cc);
    return ea(op, 0, DATA_ALT);
  }
  // The three-bit field holds 1 to 8 with 8 stored as 0, so 0x5048 is addq.w #8,%a0.
  uint32_t count = (op >> 9) & 7;
  put("%s.%c #%u,", op & 0x100 ? "subq" : "addq", SIZE_LETTER[size], count ? count : 8);
  ea(op, size, ALTERABLE);
}

// ADD and SUB with their address and extended forms.
void Decoder::arithmetic(uint16_t op, const char* name) {
  const uint32_t n = (op >> 9) & 7;
  const int size = size_field(op);
  if (size == 3) {
    const int asize = op & 0x100 ? 2 : 1;
    put("%sa.%c ", name, SIZE_LETTER[asize]);
    ea(op, asize, ANY);
    return put(",%%a%u", n);
  }
  if (!(op & 0x100)) {
    mnemonic(name, size);
    ea(op, size, ANY);
    return put(",%%d%u", n);
  }
  const uint32_t mode = (op >> 3) & 7;
  // A register can't be the memory destination of the plain form, so modes 0 and 1 encode the
  // extended one: 0xD101 is addx.b %d1,%d0.
  if (mode <= 1) {
    put("%sx.%c ", name, SIZE_LETTER[size]);
    if (mode == 0) return put("%%d%u,%%d%u", op & 7, n);
    return put("-(%%a%u),-(%%a%u)", op & 7, n);
  }
  put("%s.%c %%d%u,", name, SIZE_LETTER[size], n);
  ea(op, size, MEMORY_ALT);
}

// OR and AND, with what shares their lines: the decimal forms, multiply or divide, and EXG.
void Decoder::logic(uint16_t op, const char* name, const char* bcd, const char* multiply, const char* divide,
                    bool has_exg) {
  const uint32_t n = (op >> 9) & 7;
  const int size = size_field(op);
  if (size == 3) {
    put("%s.w ", op & 0x100 ? divide : multiply);
    ea(op, 1, DATA);
    return put(",%%d%u", n);
  }
  if ((op & 0x1F0) == 0x100) {
    put("%s ", bcd);
    if (op & 8) return put("-(%%a%u),-(%%a%u)", op & 7, n);
    return put("%%d%u,%%d%u", op & 7, n);
  }
  // Must come before the register-to-memory form, which shares these opcodes' bit 8 and would
  // refuse their register modes.
  if (has_exg) {
    const uint32_t exg = op & 0x1F8;
    if (exg == 0x140) return put("exg %%d%u,%%d%u", n, op & 7);
    if (exg == 0x148) return put("exg %%a%u,%%a%u", n, op & 7);
    if (exg == 0x188) return put("exg %%d%u,%%a%u", n, op & 7);
  }
  if (!(op & 0x100)) {
    mnemonic(name, size);
    ea(op, size, DATA);
    return put(",%%d%u", n);
  }
  put("%s.%c %%d%u,", name, SIZE_LETTER[size], n);
  ea(op, size, MEMORY_ALT);
}

void Decoder::compare(uint16_t op) {
  const uint32_t n = (op >> 9) & 7;
  const int size = size_field(op);
  if (size == 3) {
    const int asize = op & 0x100 ? 2 : 1;
    put("cmpa.%c ", SIZE_LETTER[asize]);
    ea(op, asize, ANY);
    return put(",%%a%u", n);
  }
  if (!(op & 0x100)) {
    mnemonic("cmp", size);
    ea(op, size, ANY);
    return put(",%%d%u", n);
  }
  // EOR can't write an address register, and that mode encodes CMPM.
  if (((op >> 3) & 7) == 1) return put("cmpm.%c (%%a%u)+,(%%a%u)+", SIZE_LETTER[size], op & 7, n);
  put("eor.%c %%d%u,", SIZE_LETTER[size], n);
  ea(op, size, DATA_ALT);
}

void Decoder::shift(uint16_t op) {
  static constexpr const char* NAMES[4] = {"as", "ls", "rox", "ro"};
  const char direction = op & 0x100 ? 'l' : 'r';
  const int size = size_field(op);
  if (size == 3) {
    // Memory shifts move a word by one bit and keep the operation in bits 10 and 9, so bit 11 has
    // to be clear.
    if (op & 0x800) {
      ok = false;
      return;
    }
    put("%s%c.w ", NAMES[(op >> 9) & 3], direction);
    return ea(op, 1, MEMORY_ALT);
  }
  const uint32_t count = (op >> 9) & 7;
  // In the register form the operation sits in bits 4 and 3. Bit 5 makes the count field a data
  // register; otherwise 0 means 8, so 0xE148 is lsl.w #8,%d0.
  put("%s%c.%c ", NAMES[(op >> 3) & 3], direction, SIZE_LETTER[size]);
  if (op & 0x20) put("%%d%u", count);
  else put("#%u", count ? count : 8);
  put(",%%d%u", op & 7);
}

void Decoder::decode(uint16_t op) {
  switch (op >> 12) {
    case 0x0: return line0(op);
    case 0x1:
    case 0x2:
    case 0x3: {
      // MOVE has its own size code: 1 is byte, 2 long and 3 word. Entry 0 is not reached.
      static constexpr int SIZES[4] = {0, 0, 2, 1};
      const int size = SIZES[op >> 12];
      const uint32_t dmode = (op >> 6) & 7;
      const uint32_t dreg = (op >> 9) & 7;
      if (dmode == 1) {
        if (size == 0) {
          ok = false;
          return;
        }
        put("movea.%c ", SIZE_LETTER[size]);
        ea(op, size, ANY);
        return put(",%%a%u", dreg);
      }
      mnemonic("move", size);
      ea(op, size, ANY);
      comma();
      // The destination field has register and mode swapped, hence the separate arguments: 0x2F00
      // is move.l %d0,-(%a7). The source's extension words were taken first, as they come first in
      // memory.
      return ea(dmode, dreg, size, DATA_ALT);
    }
    case 0x4: return line4(op);
    case 0x5: return line5(op);
    case 0x6: {
      const uint32_t cc = (op >> 8) & 15;
      const char* name = cc == 0 ? "bra" : cc == 1 ? "bsr" : CONDITIONS[cc];
      const uint32_t base = pc + 2;
      const uint8_t short_disp = uint8_t(op);
      // 0xFF selects a long displacement, which only later processors have.
      if (short_disp == 0xFF) {
        ok = false;
        return;
      }
      // A zero low byte means that a displacement word follows; both forms count from pc + 2.
      if (short_disp) {
        put("%s%s.s ", cc > 1 ? "b" : "", name);
        return relative(base + uint32_t(int32_t(int8_t(short_disp))));
      }
      put("%s%s.w ", cc > 1 ? "b" : "", name);
      return relative(base + uint32_t(int32_t(int16_t(word()))));
    }
    case 0x7:
      if (op & 0x100) {
        ok = false;
        return;
      }
      return put("moveq #%d,%%d%u", int(int8_t(op)), (op >> 9) & 7);
    case 0x8: return logic(op, "or", "sbcd", "divu", "divs", false);
    case 0x9: return arithmetic(op, "sub");
    case 0xB: return compare(op);
    case 0xC: return logic(op, "and", "abcd", "mulu", "muls", true);
    case 0xD: return arithmetic(op, "add");
    case 0xE: return shift(op);
    default: ok = false;
  }
}

}  // namespace

Disassembly disassemble(uint32_t pc, DisasmRead read, void* user, DisasmName name, void* name_user) {
  // Extension words start after the opcode, which is read separately below.
  Decoder d{pc, pc + 2, read, user, name, name_user};
  const uint16_t op = read(user, pc & 0xFFFFFF);
  d.decode(op);
  Disassembly out{};
  // The length is reset to the opcode alone, whatever was read, so that a caller stepping by
  // length decodes the next word afresh.
  if (!d.ok) {
    std::snprintf(out.text, sizeof out.text, ".short 0x%04x", op);
    out.length = 2;
    return out;
  }
  // Without a label, just branches and DBcc get the address, since their text shows only an
  // offset: 0x60FE at 0x1000 gives bra.s .+0 | 0x001000.
  if (d.has_target) {
    const char* label = name ? name(name_user, d.target) : nullptr;
    if (label) d.put(" | %s", label);
    else if ((op >> 12) == 6 || (op & 0xF0F8) == 0x50C8) d.put(" | 0x%06x", d.target);
  }
  out.length = d.next - pc;
  static_assert(sizeof out.text == sizeof d.text);
  // The bound includes the terminator at index used.
  for (uint32_t i = 0; i <= d.used && i < sizeof out.text; ++i) out.text[i] = d.text[i];
  out.text[sizeof out.text - 1] = 0;
  return out;
}

}  // namespace pelkora::m68k
