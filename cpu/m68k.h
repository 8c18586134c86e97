// A Motorola 68000 interpreter: the MC68000's instruction set, exception model and instruction timing.
//
// The processor is a template on a bus policy, so that the memory fast path inlines into every
// instruction handler and into instruction fetch. The policy provides, for addresses already masked
// to 24 bits:
//   static uint32_t read8(void*, uint32_t), read16, read32, fetch16
//   static void write8(void*, uint32_t, uint32_t), write16, write32
// Word and long accesses at odd addresses never reach the policy: they are address errors.
// A policy whose memory is host words may also let the processor fetch straight from it:
//   static constexpr int kFetchPageShift: log2 of the size of its pages
//   static const uint8_t* fetch_page(void*, uint32_t a): for the page that holds a, a pointer p
//     with the word at each even address b of that page the host uint16_t at p + b, or null if
//     fetches from that page must go through fetch16
// The processor then keeps the page it runs in for the rest of an execute: the policy's mapping
// may change only between executes.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "m68k_context.h"

#if defined(_MSC_VER) && !defined(__clang__)
#define M68K_INLINE __forceinline
#define M68K_NOINLINE __declspec(noinline)
#else
#define M68K_INLINE inline __attribute__((always_inline))
#define M68K_NOINLINE __attribute__((noinline))
#endif

namespace pelkora::m68k {

// Kind of the access that a bus error interrupts, for the status word of the exception frame.
enum class Access { Read, Write, Fetch };

// Answers of the interrupt-acknowledge hook besides a vector number 0-255.
inline constexpr int kAutovector = -1;
inline constexpr int kSpurious = -2;

// Reset exception length, charged at the start of the next execute.
inline constexpr uint32_t kResetCycles = 40;

namespace detail {

// Effective-address kinds: the mode field, with mode 7 split by its register field.
enum Ea : int { DN, AN, AI, PI, PD, DI, IX, AW, AL, PCD, PCX, IM, EA_NONE };

constexpr int ea_kind(int mode, int reg) { return mode < 7 ? mode : (reg <= 4 ? 7 + reg : EA_NONE); }

template <int SZ> inline constexpr uint32_t kMask = SZ == 1 ? 0xFFu : SZ == 2 ? 0xFFFFu : 0xFFFFFFFFu;
// Shift that brings the sign bit of a SZ-byte value to bit 7.
template <int SZ> inline constexpr int kSh = SZ * 8 - 8;

// Operand classes of the addressing modes.
constexpr bool is_data(int ea) { return ea != AN && ea < EA_NONE; }
constexpr bool is_memory(int ea) { return ea >= AI && ea < EA_NONE; }
constexpr bool is_control(int ea) { return ea == AI || (ea >= DI && ea <= PCX); }
constexpr bool is_alterable(int ea) { return ea <= AL; }
constexpr bool is_data_alterable(int ea) { return ea != AN && ea <= AL; }
constexpr bool is_memory_alterable(int ea) { return ea >= AI && ea <= AL; }


enum Alu : int { OR, AND, EOR, ADD, SUB, CMP };
enum BitOp : int { BTST, BCHG, BCLR, BSET };
enum Shift : int { AS, LS, ROX, RO };

// Group 0 fault raised from inside an access; unwinds to the execute loop.
struct Fault {
  uint32_t address;
  uint16_t status;    // R/W, I/N and function code bits of the frame's first word
  bool bus;           // bus error (vector 2) rather than address error (vector 3)
  bool fetch;         // an instruction fetch at a jump target
  bool known_pc;      // frame_pc holds the program counter of the frame
  uint32_t frame_pc;
};

template <class Bus>
concept FetchPages = requires(void* bus, uint32_t a) {
  { Bus::fetch_page(bus, a) } -> std::same_as<const uint8_t*>;
  { Bus::kFetchPageShift } -> std::convertible_to<int>;
};

}  // namespace detail

// A debugger's hold on the processor. `stop` is called before each instruction whose address is
// marked, and before every one while `all` is set; an exception or interrupt whose vector is
// caught sets `vector` and `all`. It may change registers and memory. Without these the processor
// runs without looking.
struct DebugHooks {
  // A bit for each even address of the 16 MB: bit (a >> 1) & 7 of byte a >> 4.
  uint8_t marked[1u << 20];
  bool all;
  bool caught[256];
  uint32_t vector;  // the caught exception's, until `stop` takes it
  void (*stop)(void* user);
  void* user;
};

inline void debug_mark(DebugHooks& d, uint32_t a, bool on) {
  a &= kAddressMask;
  const uint8_t bit = uint8_t(1u << ((a >> 1) & 7));
  d.marked[a >> 4] = on ? d.marked[a >> 4] | bit : d.marked[a >> 4] & ~bit;
}

template <class Bus>
class Cpu {
 public:
  using Handler = void (*)(Cpu&, uint32_t);

  Context ctx{};
  void* bus = nullptr;
  int (*ack)(void* user, int level) = nullptr;
  void* ack_user = nullptr;
  void (*reset_hook)(void* user) = nullptr;
  void* reset_user = nullptr;
  // Trace exceptions after traced instructions; single-instruction test harnesses turn them off.
  bool trace_exceptions = true;
  DebugHooks* debug = nullptr;

  Cpu() {
    // Built once, by whichever processor comes first, while any other waits for it.
    static const bool built = (build_tables(), true);
    (void)built;
    ctx.cpu_type = 1;
    ctx.address_mask = kAddressMask;
    ctx.sr_mask = kSrMask;
    static constexpr int32_t adjust[9] = {-2, 2, -2, 2, 2, 2, 3, 1, 132};
    std::memcpy(ctx.cycle_adjust, adjust, sizeof adjust);
    ctx.tables[0] = table_;
    ctx.int_mask = 0x700;
    ctx.s = 4;
  }

  static void build_tables();

  // Bus errors of accesses made outside any instruction.
  uint32_t stray_bus_errors = 0;

  // Runs `access` as if between executes, as a debugger's access from within `stop`: a bus error
  // it meets raises nothing. Returns whether it met none.
  template <class F>
  bool outside_instruction(F&& access) {
    const bool was = executing_;
    const uint32_t run_mode = ctx.run_mode;
    const uint32_t before = stray_bus_errors;
    executing_ = false;
    ctx.run_mode = 0;
    access();
    executing_ = was;
    ctx.run_mode = run_mode;
    return stray_bus_errors == before;
  }

  // Processor reset: supervisor mode, mask 7, trace off, SSP and PC from addresses 0 and 4.
  void pulse_reset() {
    ctx.stopped = 0;
    ctx.int_level = 0;
    ctx.irq_lines = 0;
    ctx.nmi_pending = 0;
    ctx.run_mode = 1;
    ctx.t1 = ctx.t0 = 0;
    ctx.int_mask = 0x700;
    ctx.vbr = 0;
    set_s(4);
    ctx.m = 0;
    ctx.lib_flags[1] = 0;
    remaining_ = 0;
    ctx.r[15] = Bus::read32(bus, 0);
    uint32_t pc = Bus::read32(bus, 4);
    ctx.pc = pc;
    ctx.ppc = pc;
    if (!(ctx.stopped & kHalted)) {
      if (pc & 1) double_fault();
      else ctx.run_mode = 0;
    }
    ctx.reset_cycles = kResetCycles;
  }

  // Runs whole instructions until the budget is used; returns the cycles used.
  int execute(int cycles) {
    Executing executing(this);
    budget_ = cycles;
    fetch_page_ = kNoPage;
    remaining_ = cycles - static_cast<int>(ctx.reset_cycles);
    ctx.reset_cycles = 0;
    if (ctx.stopped & kHalted) return consume_all();
    bool begin = true;
    for (;;) {
      try {
        if (begin) {
          begin = false;
          undo_count_ = 0;
          pending_ = 0;
          check_interrupts();
        }
        if (ctx.stopped) return consume_all();
        run();
        break;
      } catch (const detail::Fault& f) {
        group0(f);
        if (ctx.stopped & kHalted) return consume_all();
      }
    }
    return budget_ - remaining_;
  }

  int cycles_run() const { return budget_ - remaining_; }
  // Wait states of a device access: the instruction in progress takes that much longer.
  void use_cycles(int n) { remaining_ -= n; }
  void end_slice() {
    budget_ -= remaining_;
    remaining_ = 0;
  }

  // Interrupt line 0-8 on or off; the input is the highest active line among 1-7.
  void set_irq_line(int level, bool on) {
    uint32_t bit = 1u << (level & 31);
    if (on) ctx.irq_lines |= bit;
    else ctx.irq_lines &= ~bit;
    uint32_t lines = ctx.irq_lines & 0xFE;
    uint32_t input = 0;
    for (uint32_t l = 7; l >= 1; --l) {
      if (lines & (1u << l)) {
        input = l;
        break;
      }
    }
    if (input == 7 && ctx.int_level != 0x700) ctx.nmi_pending = 1;
    ctx.int_level = input << 8;
  }

  // Bus error from inside an access: unwinds to the exception, or halts on a double fault.
  // Outside an execute (no instruction to abandon) it is only counted.
  void bus_error(uint32_t address, Access kind) {
    if (ctx.run_mode) {
      double_fault();
      return;
    }
    if (!executing_) {
      ++stray_bus_errors;
      return;
    }
    // The status word as for address errors: R/W and the function code, I/N clear.
    uint16_t status = (kind == Access::Write ? 0 : 0x10) | (kind == Access::Fetch ? prog_fc() : data_fc());
    throw detail::Fault{address, status, true, false, false, 0};
  }

  uint32_t get_sr() const {
    return ctx.t1 | (ctx.s << 11) | ctx.int_mask | ((ctx.x >> 4) & 0x10) | ((ctx.n >> 4) & 8) |
           (ctx.not_z ? 0 : 4) | ((ctx.v >> 6) & 2) | ((ctx.c >> 8) & 1);
  }
  // A new mask may let a pending interrupt in: it is looked at before the next instruction.
  void set_sr(uint32_t v) {
    v &= kSrMask;
    ctx.t1 = v & 0x8000;
    ctx.int_mask = v & 0x700;
    pending_ |= kMaskChanged;
    set_ccr(v);
    set_s((v >> 11) & 4);
  }
  void set_ccr(uint32_t v) {
    ctx.x = (v << 4) & 0x100;
    ctx.n = (v << 4) & 0x80;
    ctx.not_z = ~v & 4;
    ctx.v = (v << 6) & 0x80;
    ctx.c = (v << 8) & 0x100;
  }

  // The record as saved: the registers as they stood when no instruction was under way, the
  // flags in their stored encodings.
  Context saved_context() const {
    Context c = ctx;
    std::memcpy(c.r_begin, c.r, sizeof c.r);
    // Outside an execute no instruction is under way: the last one's restart log is spent.
    if (executing_)
      for (int i = undo_count_; i-- > 0;) c.r_begin[undo_[i].reg] = undo_[i].value;
    c.sp[c.s | c.m] = c.r[15];
    c.x &= 0x100;
    c.n &= 0x80;
    c.v &= 0x80;
    c.c &= 0x100;
    return c;
  }
  // Everything but the table and callback pointers, which are this process's own.
  void load_context(const Context& in) {
    Context c = in;
    std::memcpy(c.tables, ctx.tables, sizeof c.tables);
    std::memcpy(c.callbacks, ctx.callbacks, sizeof c.callbacks);
    ctx = c;
    ctx.s = ctx.s ? 4 : 0;
    ctx.m = 0;
    ctx.t1 &= 0x8000;
    ctx.t0 = 0;
    ctx.int_mask &= 0x700;
    ctx.int_level &= 0x700;
    ctx.stopped &= kStopped | kHalted;
  }

 private:
  using Fault = detail::Fault;
  static inline Handler table_[65536];

  int budget_ = 0;
  int remaining_ = 0;
  bool executing_ = false;

  // Registers an instruction changed before its last access, with their values when it began,
  // to restart it after a bus error. Only MOVEM logs more than a handful.
  struct Undo {
    uint32_t reg;
    uint32_t value;
  };
  Undo undo_[32];
  int undo_count_ = 0;

  M68K_INLINE void keep(uint32_t reg) {
    undo_[undo_count_] = Undo{reg, ctx.r[reg]};
    ++undo_count_;
  }
  void rewind() {
    while (undo_count_ > 0) {
      --undo_count_;
      ctx.r[undo_[undo_count_].reg] = undo_[undo_count_].value;
    }
  }

  struct Executing {
    Cpu* cpu;
    explicit Executing(Cpu* c) : cpu(c) { c->executing_ = true; }
    ~Executing() { cpu->executing_ = false; }
  };

  int consume_all() {
    if (remaining_ > 0 || (ctx.stopped & kHalted)) remaining_ = 0;
    return budget_ - remaining_;
  }

  // ---- registers and flags -------------------------------------------------------------------

  M68K_INLINE uint32_t& D(uint32_t n) { return ctx.r[n]; }
  M68K_INLINE uint32_t& A(uint32_t n) { return ctx.r[8 + n]; }
  template <int SZ>
  M68K_INLINE void set_d(uint32_t n, uint32_t v) {
    if constexpr (SZ == 4) ctx.r[n] = v;
    else ctx.r[n] = (ctx.r[n] & ~detail::kMask<SZ>) | (v & detail::kMask<SZ>);
  }

  void set_s(uint32_t s) {
    if (s != ctx.s) {
      ctx.sp[ctx.s] = ctx.r[15];
      ctx.r[15] = ctx.sp[s];
      ctx.s = s;
    }
  }

  template <int SZ>
  M68K_INLINE void flags_logic(uint32_t res) {
    ctx.n = res >> detail::kSh<SZ>;
    ctx.not_z = res;
    ctx.v = 0;
    ctx.c = 0;
  }

  template <int Op, int SZ>
  M68K_INLINE uint32_t alu(uint32_t s, uint32_t d) {
    using namespace detail;
    constexpr uint32_t M = kMask<SZ>;
    constexpr int S = kSh<SZ>;
    uint32_t res;
    if constexpr (Op == OR) {
      res = (s | d) & M;
      flags_logic<SZ>(res);
    } else if constexpr (Op == AND) {
      res = s & d & M;
      flags_logic<SZ>(res);
    } else if constexpr (Op == EOR) {
      res = (s ^ d) & M;
      flags_logic<SZ>(res);
    } else if constexpr (Op == ADD) {
      uint64_t f = uint64_t(s) + d;
      res = uint32_t(f) & M;
      ctx.n = res >> S;
      ctx.not_z = res;
      ctx.v = ((s ^ res) & (d ^ res)) >> S;
      ctx.x = ctx.c = uint32_t(f >> S);
    } else {
      uint64_t f = uint64_t(d) - s;
      res = uint32_t(f) & M;
      ctx.n = res >> S;
      ctx.not_z = res;
      ctx.v = ((s ^ d) & (res ^ d)) >> S;
      ctx.c = uint32_t(f >> S);
      if constexpr (Op == SUB) ctx.x = ctx.c;
    }
    return res;
  }

  // The condition is a template parameter so that Bcc, DBcc and Scc test their flags without a
  // jump through a table.
  template <int CC>
  M68K_INLINE bool cond() const {
    if constexpr (CC == 0) return true;
    else if constexpr (CC == 1) return false;
    else if constexpr (CC == 2) return !(ctx.c & 0x100) && ctx.not_z;
    else if constexpr (CC == 3) return (ctx.c & 0x100) || !ctx.not_z;
    else if constexpr (CC == 4) return !(ctx.c & 0x100);
    else if constexpr (CC == 5) return ctx.c & 0x100;
    else if constexpr (CC == 6) return ctx.not_z;
    else if constexpr (CC == 7) return !ctx.not_z;
    else if constexpr (CC == 8) return !(ctx.v & 0x80);
    else if constexpr (CC == 9) return ctx.v & 0x80;
    else if constexpr (CC == 10) return !(ctx.n & 0x80);
    else if constexpr (CC == 11) return ctx.n & 0x80;
    else if constexpr (CC == 12) return !((ctx.n ^ ctx.v) & 0x80);
    else if constexpr (CC == 13) return (ctx.n ^ ctx.v) & 0x80;
    else if constexpr (CC == 14) return !((ctx.n ^ ctx.v) & 0x80) && ctx.not_z;
    else return ((ctx.n ^ ctx.v) & 0x80) || !ctx.not_z;
  }

  // ---- memory --------------------------------------------------------------------------------

  M68K_INLINE void idle(int n) { remaining_ -= n; }

  uint16_t data_fc() const { return ctx.s ? 5 : 1; }
  uint16_t prog_fc() const { return ctx.s ? 6 : 2; }

  [[noreturn]] M68K_NOINLINE void address_fault(uint32_t a, bool write, bool program) {
    uint16_t status = (write ? 0 : 0x10) | (program ? prog_fc() : data_fc());
    throw Fault{a, status, false, false, false, 0};
  }
  [[noreturn]] M68K_NOINLINE void address_fault_at(uint32_t a, bool write, uint32_t frame_pc) {
    uint16_t status = (write ? 0 : 0x10) | data_fc();
    throw Fault{a, status, false, false, true, frame_pc};
  }

  M68K_INLINE uint32_t fetch16() {
    uint32_t a = ctx.pc;
    ctx.pc = a + 2;
    remaining_ -= 4;
    if constexpr (detail::FetchPages<Bus>) {
      if ((a >> Bus::kFetchPageShift) == fetch_page_) [[likely]] {
        uint16_t w;
        std::memcpy(&w, fetch_base_ + (a & kAddressMask), 2);
        return w;
      }
      return fetch_from_other_page(a);
    } else {
      return Bus::fetch16(bus, a & kAddressMask);
    }
  }
  M68K_NOINLINE uint32_t fetch_from_other_page(uint32_t a) {
    fetch_base_ = Bus::fetch_page(bus, a & kAddressMask);
    fetch_page_ = fetch_base_ ? a >> Bus::kFetchPageShift : kNoPage;
    return Bus::fetch16(bus, a & kAddressMask);
  }
  M68K_INLINE uint32_t fetch32() {
    uint32_t hi = fetch16();
    return hi << 16 | fetch16();
  }

  // Reads and writes of data; Prog marks program-space reads (PC-relative operands).
  template <int SZ, bool Prog = false>
  M68K_INLINE uint32_t rd(uint32_t a) {
    if constexpr (SZ == 1) {
      remaining_ -= 4;
      return Bus::read8(bus, a & kAddressMask);
    } else {
      if (a & 1) [[unlikely]]
        address_fault(a, false, Prog);
      if constexpr (SZ == 2) {
        remaining_ -= 4;
        return Bus::read16(bus, a & kAddressMask);
      } else {
        remaining_ -= 8;
        return Bus::read32(bus, a & kAddressMask);
      }
    }
  }
  template <int SZ>
  M68K_INLINE void wr(uint32_t a, uint32_t v) {
    if constexpr (SZ == 1) {
      remaining_ -= 4;
      Bus::write8(bus, a & kAddressMask, v & 0xFF);
    } else {
      if (a & 1) [[unlikely]]
        address_fault(a, true, false);
      if constexpr (SZ == 2) {
        remaining_ -= 4;
        Bus::write16(bus, a & kAddressMask, v & 0xFFFF);
      } else {
        remaining_ -= 8;
        Bus::write32(bus, a & kAddressMask, v);
      }
    }
  }

  M68K_INLINE void push16(uint32_t v) {
    uint32_t a = ctx.r[15] - 2;
    keep(15);
    ctx.r[15] = a;
    wr<2>(a, v);
  }
  M68K_INLINE void push32(uint32_t v) {
    uint32_t a = ctx.r[15] - 4;
    keep(15);
    ctx.r[15] = a;
    wr<4>(a, v);
  }
  M68K_INLINE uint32_t pop16() {
    uint32_t v = rd<2>(ctx.r[15]);
    keep(15);
    ctx.r[15] += 2;
    return v;
  }
  M68K_INLINE uint32_t pop32() {
    uint32_t v = rd<4>(ctx.r[15]);
    keep(15);
    ctx.r[15] += 4;
    return v;
  }

  // Control transfer; an odd target faults on the fetch that follows, and the frame then holds
  // the instruction's address + 2 unless the caller says otherwise.
  M68K_INLINE void jump(uint32_t target) {
    if (target & 1) [[unlikely]]
      jump_fault(target, ctx.ppc + 2);
    ctx.pc = target;
  }
  // The fetch at the target never happens, nor the prefetch charged with the opcode.
  [[noreturn]] M68K_NOINLINE void jump_fault(uint32_t target, uint32_t frame_pc) {
    remaining_ += 4;
    throw Fault{target, uint16_t(0x10 | prog_fc()), false, true, true, frame_pc};
  }

  // ---- effective addresses -------------------------------------------------------------------

  M68K_INLINE uint32_t index(uint32_t base) {
    uint32_t ext = fetch16();
    uint32_t xn = ctx.r[ext >> 12];
    if (!(ext & 0x800)) xn = uint32_t(int32_t(int16_t(xn)));
    idle(2);
    return base + uint32_t(int32_t(int8_t(ext))) + xn;
  }

  // Address of a memory operand. Mv is the MOVE destination form, whose predecrement is free.
  template <int EA, int SZ, bool Mv = false, bool Write = false>
  M68K_INLINE uint32_t ea_addr(uint32_t reg) {
    using namespace detail;
    if constexpr (EA == AI) {
      return A(reg);
    } else if constexpr (EA == PI) {
      uint32_t a = A(reg);
      // A long operand, and any MOVE destination, faults before the increment.
      if constexpr (SZ == 4 || (Mv && SZ == 2))
        if (a & 1) [[unlikely]]
          address_fault(a, Write, false);
      keep(8 + reg);
      A(reg) = a + ((SZ == 1 && reg == 7) ? 2 : SZ);
      return a;
    } else if constexpr (EA == PD) {
      if constexpr (!Mv) idle(2);
      uint32_t a = A(reg) - ((SZ == 1 && reg == 7) ? 2 : SZ);
      // MOVE writes a long low word first; a fault leaves the register as it was.
      if constexpr (SZ == 4 && Mv)
        if (a & 1) [[unlikely]]
          address_fault(a + 2, Write, false);
      if constexpr (SZ == 4 && !Mv)
        if (a & 1) [[unlikely]] {
          A(reg) = a;
          address_fault_at(a, Write, ctx.pc);
        }
      keep(8 + reg);
      A(reg) = a;
      return a;
    } else if constexpr (EA == DI) {
      uint32_t base = A(reg);
      return base + uint32_t(int32_t(int16_t(fetch16())));
    } else if constexpr (EA == IX) {
      return index(A(reg));
    } else if constexpr (EA == AW) {
      return uint32_t(int32_t(int16_t(fetch16())));
    } else if constexpr (EA == AL) {
      return fetch32();
    } else if constexpr (EA == PCD) {
      uint32_t base = ctx.pc;
      return base + uint32_t(int32_t(int16_t(fetch16())));
    } else if constexpr (EA == PCX) {
      return index(ctx.pc);
    } else {
      return 0;
    }
  }

  template <int EA, int SZ>
  M68K_INLINE uint32_t read_ea(uint32_t reg) {
    using namespace detail;
    if constexpr (EA == DN) return D(reg) & kMask<SZ>;
    else if constexpr (EA == AN) return A(reg) & kMask<SZ>;
    else if constexpr (EA == IM) {
      if constexpr (SZ == 4) return fetch32();
      else return fetch16() & kMask<SZ>;
    } else if constexpr (EA == PCD || EA == PCX) return rd<SZ, true>(ea_addr<EA, SZ>(reg));
    else return rd<SZ>(ea_addr<EA, SZ>(reg));
  }

  template <int EA, int SZ, bool Mv = false>
  M68K_INLINE void write_ea(uint32_t reg, uint32_t v) {
    using namespace detail;
    if constexpr (EA == DN) set_d<SZ>(reg, v);
    else if constexpr (EA == AN) A(reg) = v;
    else wr<SZ>(ea_addr<EA, SZ, Mv, true>(reg), v);
  }

  // ---- exceptions ----------------------------------------------------------------------------

  // Group 1 and 2 exceptions: the six-byte frame, then the handler. Extra is the idle time.
  void exception(uint32_t vector, uint32_t pc, int extra) {
    if (debug) [[unlikely]]
      caught(vector);
    uint32_t sr = get_sr();
    set_s(4);
    ctx.t1 = 0;
    ctx.stopped &= ~kStopped;
    push32(pc);
    push16(sr);
    uint32_t target = rd<4>(ctx.vbr + vector * 4);
    idle(extra);
    jump(target);
  }

  M68K_NOINLINE void trap(uint32_t vector, int extra) { exception(vector, ctx.pc, extra); }
  // Illegal, line 1010/1111 and privilege violation: the frame holds the instruction's address.
  M68K_NOINLINE void refuse(uint32_t vector) {
    pending_ &= ~kTraced;
    exception(vector, ctx.ppc, 10);
  }

  void double_fault() {
    if (ctx.stopped & kHalted) return;
    Bus::read8(bus, 0xFFFF01);
    ctx.stopped |= kHalted;
    remaining_ = 0;
  }

  M68K_NOINLINE void caught(uint32_t vector) {
    if (debug->caught[vector & 255]) {
      debug->vector = vector;
      debug->all = true;
    }
  }

  void group0(const Fault& f) {
    if (debug) [[unlikely]]
      caught(f.bus ? 2 : 3);
    pending_ &= ~kTraced;
    if (f.bus) rewind();
    uint32_t sr = get_sr();
    ctx.run_mode = 1;
    set_s(4);
    ctx.t1 = 0;
    uint32_t sp = ctx.r[15] - 14;
    if (sp & 1) {
      double_fault();
      return;
    }
    ctx.r[15] = sp;
    int cycles = 0;
    uint32_t frame_ir = ctx.ir;
    uint32_t frame_pc = f.known_pc ? f.frame_pc : fault_pc(f, cycles, frame_ir);
    idle(cycles);
    wr<2>(sp + 12, frame_pc & 0xFFFF);
    wr<2>(sp + 8, sr);
    wr<2>(sp + 10, frame_pc >> 16);
    wr<2>(sp + 6, frame_ir);
    wr<2>(sp + 4, f.address & 0xFFFF);
    wr<2>(sp, (frame_ir & 0xFFE0) | f.status);
    wr<2>(sp + 2, f.address >> 16);
    uint32_t target = rd<4>(ctx.vbr + (f.bus ? 8 : 12));
    idle(18);
    if (target & 1) {
      double_fault();
      return;
    }
    ctx.pc = target;
    ctx.run_mode = 0;
  }

  // The program counter of a group 0 frame follows the prefetch, which runs ahead of or behind
  // the extension words this interpreter has consumed, depending on the faulting operand; the
  // same goes for the cycles spent before the fault. Returns the frame's program counter.
  // A MOVE.w that faults writing to -(An) has already loaded the next opcode into IR.
  uint32_t fault_pc(const Fault& f, int& cycles, uint32_t& frame_ir) {
    using namespace detail;
    if (f.fetch) return f.frame_pc;
    uint32_t ir = ctx.ir;
    uint32_t line = ir >> 12;
    int ea = ea_kind((ir >> 3) & 7, ir & 7);
    if (line >= 1 && line <= 3 && !(f.status & 0x10)) {
      int dst = ea_kind((ir >> 6) & 7, (ir >> 9) & 7);
      if (dst == PD) {
        cycles = 4;
        if (line == 3) frame_ir = Bus::fetch16(bus, ctx.pc & kAddressMask);
      }
      if (dst == AL) {
        if (is_memory(ea)) {
          cycles = -4;
          return ctx.pc - 2;
        }
        return ctx.pc;
      }
      return ctx.pc + (dst <= PD ? 2 : 0);
    }
    if ((ir & 0xFB80) == 0x4880) return ctx.pc + 2;  // MOVEM
    if ((ir & 0xF138) == 0xB108) return ctx.pc + 2;  // CMPM
    if ((ir & 0xFFF8) == 0x4E58) return ctx.pc + 2;  // UNLK
    // ABCD, SBCD, ADDX, SUBX on -(Ay),-(Ax)
    if ((line == 0x8 || line == 0x9 || line == 0xC || line == 0xD) && (ir & 0x138) == 0x108) return ctx.pc + 2;
    int adjust = ea == PD ? 2 : (ea == DI || ea == IX || ea == PCD || ea == PCX) ? -2 : 0;
    return ctx.pc + adjust;
  }

  void check_interrupts() {
    uint32_t level;
    if (ctx.nmi_pending) {
      ctx.nmi_pending = 0;
      level = 7;
    } else {
      level = ctx.int_level >> 8;
      // Level 7 is taken on its edge only: a held line does not interrupt again once the mask drops.
      if (level == 7 || level <= (ctx.int_mask >> 8)) return;
    }
    int answer = ack ? ack(ack_user, int(level)) : kAutovector;
    if (answer > 255) return;
    uint32_t vector = answer == kSpurious ? 24 : answer < 0 ? 24 + level : uint32_t(answer);
    uint32_t sr = get_sr();
    set_s(4);
    ctx.t1 = 0;
    ctx.int_mask = level << 8;
    ctx.stopped &= ~kStopped;
    push32(ctx.pc);
    push16(sr);
    if (debug) [[unlikely]]
      caught(vector);
    uint32_t target = rd<4>(ctx.vbr + vector * 4);
    if (target == 0) target = rd<4>(ctx.vbr + 15 * 4);
    idle(24);
    jump(target);
  }

  // What is left to do after the instruction, tested once: kTraced when it began with T set,
  // unless an exception it took ends the trace; kMaskChanged when it wrote the status register.
  static constexpr uint32_t kTraced = 0x8000;  // T as ctx.t1 holds it
  static constexpr uint32_t kMaskChanged = 1;
  uint32_t pending_ = 0;

  static constexpr uint32_t kNoPage = ~0u;
  uint32_t fetch_page_ = kNoPage;
  const uint8_t* fetch_base_ = nullptr;

  void run() {
    if (debug) [[unlikely]]
      loop<true>();
    else
      loop<false>();
  }

  template <bool Watched>
  void loop() {
    DebugHooks* d = debug;
    while (remaining_ > 0) {
      undo_count_ = 0;
      if constexpr (Watched) {
        const uint32_t a = ctx.pc & kAddressMask;
        if ((unsigned(d->marked[a >> 4] >> ((a >> 1) & 7)) | unsigned(d->all)) & 1) {
          d->stop(d->user);
          // The hooks may have been taken away or replaced while the machine was held.
          d = debug;
          if (!d) return loop<false>();
        }
      }
      ctx.ppc = ctx.pc;
      pending_ |= ctx.t1;
      uint32_t op = fetch16();
      ctx.ir = op;
      table_[op](*this, op);
      if (pending_) [[unlikely]] {
        if (pending_ & kTraced) {
          pending_ &= ~kTraced;
          if (trace_exceptions) exception(9, ctx.pc, 14);
        }
        if (pending_ & kMaskChanged) {
          pending_ &= ~kMaskChanged;
          check_interrupts();
          // A STOP that no interrupt ended waits out the slice.
          if (ctx.stopped && remaining_ > 0) remaining_ = 0;
        }
      }
    }
  }

#include "m68k_ops.h"
};

#include "m68k_table.h"

}  // namespace pelkora::m68k
