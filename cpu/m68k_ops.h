// Instruction handlers of Cpu<Bus>; included inside the class body.
// Timing: every bus access charges 4 cycles per word where it happens (the opcode fetch included);
// idle() adds the internal cycles that the manual's totals hold beyond the accesses.

template <auto F>
static void thunk(Cpu& c, uint32_t op) {
  (c.*F)(op);
}

// The narrowing cast drops all but the low byte, so a caller can pass a whole opcode word, as
// op_moveq and op_bcc do: 0x70FF gives 0xFFFFFFFF.
static M68K_INLINE uint32_t sext8(uint32_t v) { return uint32_t(int32_t(int8_t(v))); }
static M68K_INLINE uint32_t sext16(uint32_t v) { return uint32_t(int32_t(int16_t(v))); }
// Distance An moves for one operand. A byte through A7 moves it by 2, which keeps the stack
// pointer even; through any other address register it moves by 1.
template <int SZ>
static M68K_INLINE uint32_t step(uint32_t reg) {
  return (SZ == 1 && reg == 7) ? 2 : SZ;
}
static constexpr bool reg_or_imm(int ea) { return ea == detail::DN || ea == detail::AN || ea == detail::IM; }

// The refuse argument is the exception vector: 4 illegal instruction, 10 line A, 11 line F. The
// handlers for privileged instructions use 8, privilege violation.
void op_illegal(uint32_t) { refuse(4); }
void op_line_a(uint32_t) { refuse(10); }
void op_line_f(uint32_t) { refuse(11); }

// ---- arithmetic and logic ----------------------------------------------------------------------

template <int Op, int SZ, int EA>
void op_alu_to_d(uint32_t op) {
  using namespace detail;
  uint32_t s = read_ea<EA, SZ>(op & 7);
  uint32_t rn = (op >> 9) & 7;
  uint32_t res = alu<Op, SZ>(s, D(rn) & kMask<SZ>);
  if constexpr (Op != CMP) set_d<SZ>(rn, res);
  // Long forms cost 2 internal cycles after a memory source but 4 after a register or immediate.
  // CMP.L takes 2 whatever the source.
  if constexpr (SZ == 4) idle(Op == CMP ? 2 : reg_or_imm(EA) ? 4 : 2);
}

template <int Op, int SZ, int EA>
void op_alu_to_ea(uint32_t op) {
  using namespace detail;
  // The register operand is the source here and the effective address is the destination, the
  // reverse of op_alu_to_d.
  uint32_t s = D((op >> 9) & 7) & kMask<SZ>;
  if constexpr (EA == DN) {
    uint32_t rn = op & 7;
    set_d<SZ>(rn, alu<Op, SZ>(s, D(rn) & kMask<SZ>));
    if constexpr (SZ == 4) idle(4);
  } else {
    // The address is worked out once and used for both the read and the write. A second ea_addr
    // call would fetch extension words again.
    uint32_t a = ea_addr<EA, SZ>(op & 7);
    uint32_t d = rd<SZ>(a);
    wr<SZ>(a, alu<Op, SZ>(s, d));
  }
}

template <int Op, int SZ, int EA>
void op_alu_a(uint32_t op) {
  using namespace detail;
  uint32_t s = read_ea<EA, SZ>(op & 7);
  // A word source is widened first because address register arithmetic works on all 32 bits:
  // ADDA.W with 0xFFFF subtracts 1. ADD and SUB here leave the flags alone; only the compare sets
  // them.
  if constexpr (SZ == 2) s = sext16(s);
  uint32_t& a = A((op >> 9) & 7);
  if constexpr (Op == ADD) a += s;
  else if constexpr (Op == SUB) a -= s;
  else alu<CMP, 4>(s, a);
  if constexpr (Op == CMP) idle(2);
  else idle(SZ == 2 || reg_or_imm(EA) ? 4 : 2);
}

template <int Op, int SZ, int EA>
void op_imm(uint32_t op) {
  using namespace detail;
  // The immediate precedes the extension words of the effective address in the instruction stream,
  // so it must be fetched before ea_addr runs. A byte immediate still takes a full word, of which
  // the low half counts.
  uint32_t s;
  if constexpr (SZ == 4) s = fetch32();
  else s = fetch16() & kMask<SZ>;
  if constexpr (EA == DN) {
    uint32_t rn = op & 7;
    uint32_t res = alu<Op, SZ>(s, D(rn) & kMask<SZ>);
    if constexpr (Op != CMP) set_d<SZ>(rn, res);
    if constexpr (SZ == 4) idle(Op == CMP ? 2 : 4);
  } else {
    uint32_t a = ea_addr<EA, SZ>(op & 7);
    uint32_t d = rd<SZ>(a);
    uint32_t res = alu<Op, SZ>(s, d);
    if constexpr (Op != CMP) wr<SZ>(a, res);
  }
}

template <int Op>
static uint32_t logic_op(uint32_t a, uint32_t b) {
  using namespace detail;
  return Op == OR ? a | b : Op == AND ? a & b : a ^ b;
}

template <int Op>
void op_imm_ccr(uint32_t) {
  uint32_t s = fetch16();
  // The logic runs on the whole status register value, and the mask then keeps the five flags X,
  // N, Z, V and C, so the system byte has no influence.
  set_ccr(logic_op<Op>(get_sr(), s) & 0x1F);
  idle(12);
}

template <int Op>
void op_imm_sr(uint32_t) {
  // The privilege test precedes the operand fetch, so in user mode the immediate word is not
  // consumed and no access is charged for it.
  if (!ctx.s) return refuse(8);
  uint32_t s = fetch16();
  set_sr(logic_op<Op>(get_sr(), s));
  idle(12);
}

template <int Op, int SZ, int EA>
void op_addq(uint32_t op) {
  using namespace detail;
  // The three-bit field holds 1 to 7 as is, and 0 stands for 8.
  uint32_t q = ((op >> 9) & 7) ? (op >> 9) & 7 : 8;
  uint32_t rn = op & 7;
  // An address register takes the whole 32-bit change at either operand size, and no flag is
  // touched.
  if constexpr (EA == AN) {
    if constexpr (Op == ADD) A(rn) += q;
    else A(rn) -= q;
    idle(4);
  } else if constexpr (EA == DN) {
    set_d<SZ>(rn, alu<Op, SZ>(q, D(rn) & kMask<SZ>));
    if constexpr (SZ == 4) idle(4);
  } else {
    uint32_t a = ea_addr<EA, SZ>(rn);
    uint32_t d = rd<SZ>(a);
    wr<SZ>(a, alu<Op, SZ>(q, d));
  }
}

// Shared by ADDX, SUBX and NEGX. Both operands must arrive masked to the operand size; for
// subtraction the result is d - s - X.
template <bool Add, int SZ>
M68K_INLINE uint32_t addx(uint32_t s, uint32_t d) {
  using namespace detail;
  constexpr int S = kSh<SZ>;
  uint32_t xb = (ctx.x >> 8) & 1;
  // The 64-bit sum leaves the carry or borrow just above the operand, and shifting by S moves it
  // to bit 8, where X and C live. For bytes, 0xFF + 0x01 gives 0x100: result 0, carry set.
  uint64_t f = Add ? uint64_t(s) + d + xb : uint64_t(d) - s - xb;
  uint32_t res = uint32_t(f) & kMask<SZ>;
  ctx.v = (Add ? (s ^ res) & (d ^ res) : (s ^ d) & (res ^ d)) >> S;
  ctx.x = ctx.c = uint32_t(f >> S);
  ctx.n = res >> S;
  // The result is only ORed in, so Z can be cleared but not set. After a multi-word chain Z then
  // tells whether every part was zero, provided it was set before the first step.
  ctx.not_z |= res;
  return res;
}

// -(An) of ADDX and SUBX: a long is read low word first, and a fault leaves An as it was.
template <int SZ>
M68K_INLINE uint32_t predecrement(uint32_t reg) {
  // For a long at A0 = 0x1001 this gives 0x0FFD, and the fault is reported at 0x0FFF, the low word
  // that is read first.
  uint32_t a = A(reg) - step<SZ>(reg);
  if constexpr (SZ == 4)
    if (a & 1) [[unlikely]]
      address_fault(a + 2, false, false);
  keep(8 + reg);
  A(reg) = a;
  return a;
}

// (An)+ of CMPM: a fault leaves the source register stepped by a word, the destination register
// as it was.
template <int SZ, bool Source>
M68K_INLINE uint32_t postincrement(uint32_t reg) {
  uint32_t a = A(reg);
  if constexpr (SZ > 1)
    if (a & 1) [[unlikely]] {
      // The step is a word even for a long operand, because the fault comes at the first of its
      // two word accesses.
      if constexpr (Source) A(reg) = a + 2;
      address_fault(a, false, false);
    }
  keep(8 + reg);
  A(reg) = a + step<SZ>(reg);
  return a;
}

template <bool Add, int SZ, bool Mem>
void op_addx(uint32_t op) {
  using namespace detail;
  uint32_t rx = (op >> 9) & 7, ry = op & 7;
  if constexpr (!Mem) {
    set_d<SZ>(rx, addx<Add, SZ>(D(ry) & kMask<SZ>, D(rx) & kMask<SZ>));
    if constexpr (SZ == 4) idle(4);
  } else {
    idle(2);
    // The source is stepped and read before the destination register is touched. With the same
    // register on both sides it is therefore decremented twice, and the operands are two
    // neighbouring cells.
    uint32_t s = rd<SZ>(predecrement<SZ>(ry));
    uint32_t ad = predecrement<SZ>(rx);
    uint32_t d = rd<SZ>(ad);
    wr<SZ>(ad, addx<Add, SZ>(s, d));
  }
}

template <int SZ>
void op_cmpm(uint32_t op) {
  // Two statements fix the order: source first, then destination. With the same register for both,
  // the second operand is the one right after the first.
  uint32_t s = rd<SZ>(postincrement<SZ, true>(op & 7));
  uint32_t d = rd<SZ>(postincrement<SZ, false>((op >> 9) & 7));
  alu<detail::CMP, SZ>(s, d);
}

// ---- decimal -------------------------------------------------------------------------------------

M68K_INLINE uint32_t bcd_add(uint32_t s, uint32_t d) {
  uint32_t xb = (ctx.x >> 8) & 1;
  uint32_t bin = s + d + xb;
  uint32_t res = bin;
  if (((s & 0x0F) + (d & 0x0F) + xb) > 9) res += 6;
  uint32_t carry = res > 0x9F ? 1 : 0;
  if (carry) res += 0x60;
  // V records that the correction turned bit 7 from 0 to 1. The test needs the uncorrected sum,
  // which is why bin is kept beside res.
  ctx.v = (~bin & res) & 0x80;
  res &= 0xFF;
  ctx.x = ctx.c = carry << 8;
  ctx.n = res;
  ctx.not_z |= res;
  return res;
}

M68K_INLINE uint32_t bcd_sub(uint32_t s, uint32_t d) {
  uint32_t xb = (ctx.x >> 8) & 1;
  // Nine bits are kept so that bit 8 shows the borrow. For 0x00 - 0x01, bin is 0x1FF; taking off 6
  // and then 0x60 leaves 0x199, so the result is 0x99 with borrow.
  uint32_t bin = (d - s - xb) & 0x1FF;
  uint32_t res = bin;
  if (((d & 0x0F) - (s & 0x0F) - xb) & 0x10) res -= 6;
  uint32_t borrow = (bin & 0x100) ? 1 : 0;
  if (borrow) res -= 0x60;
  ctx.v = (bin & ~res) & 0x80;
  // The low-digit correction can itself pass below zero when a digit is not decimal: 0x10 - 0x0F
  // gives bin 1 without a borrow, then 1 - 6 sets bit 8.
  borrow |= (res >> 8) & 1;
  res &= 0xFF;
  ctx.x = ctx.c = borrow << 8;
  ctx.n = res;
  ctx.not_z |= res;
  return res;
}

template <bool Add, bool Mem>
void op_bcd(uint32_t op) {
  uint32_t rx = (op >> 9) & 7, ry = op & 7;
  if constexpr (!Mem) {
    uint32_t s = D(ry) & 0xFF, d = D(rx) & 0xFF;
    set_d<1>(rx, Add ? bcd_add(s, d) : bcd_sub(s, d));
    idle(2);
  } else {
    idle(2);
    uint32_t s = rd<1>(predecrement<1>(ry));
    uint32_t ad = predecrement<1>(rx);
    uint32_t d = rd<1>(ad);
    wr<1>(ad, Add ? bcd_add(s, d) : bcd_sub(s, d));
  }
}

template <int EA>
void op_nbcd(uint32_t op) {
  uint32_t rn = op & 7;
  if constexpr (EA == detail::DN) {
    // The operand is the source and 0 the destination, so this computes 0 - Dn - X in decimal.
    set_d<1>(rn, bcd_sub(D(rn) & 0xFF, 0));
    idle(2);
  } else {
    uint32_t a = ea_addr<EA, 1>(rn);
    uint32_t d = rd<1>(a);
    wr<1>(a, bcd_sub(d, 0));
  }
}

// ---- single operand ------------------------------------------------------------------------------

enum Unary : int { U_NEGX, U_CLR, U_NEG, U_NOT };

template <int Kind, int SZ>
M68K_INLINE uint32_t unary(uint32_t d) {
  using namespace detail;
  // Both negations pass the operand as the source and 0 as the destination. NEGX thereby inherits
  // the rule of addx that Z is never set.
  if constexpr (Kind == U_NEGX) return addx<false, SZ>(d, 0);
  else if constexpr (Kind == U_CLR) {
    flags_logic<SZ>(0);
    return 0;
  } else if constexpr (Kind == U_NEG) return alu<SUB, SZ>(d, 0);
  else {
    uint32_t res = ~d & kMask<SZ>;
    flags_logic<SZ>(res);
    return res;
  }
}

template <int Kind, int SZ, int EA>
void op_unary(uint32_t op) {
  using namespace detail;
  uint32_t rn = op & 7;
  if constexpr (EA == DN) {
    set_d<SZ>(rn, unary<Kind, SZ>(D(rn) & kMask<SZ>));
    if constexpr (SZ == 4) idle(2);
  } else {
    uint32_t a = ea_addr<EA, SZ>(rn);
    // The operand is read for CLR too, although its value is not used: the 68000 does this read,
    // and it costs bus cycles.
    uint32_t d = rd<SZ>(a);
    wr<SZ>(a, unary<Kind, SZ>(d));
  }
}

template <int SZ, int EA>
void op_tst(uint32_t op) {
  flags_logic<SZ>(read_ea<EA, SZ>(op & 7));
}

template <int EA>
void op_tas(uint32_t op) {
  uint32_t rn = op & 7;
  if constexpr (EA == detail::DN) {
    // The flags describe the byte before bit 7 is set, so a caller sees whether it was already
    // taken.
    uint32_t v = D(rn) & 0xFF;
    flags_logic<1>(v);
    D(rn) |= 0x80;
  } else {
    uint32_t a = ea_addr<EA, 1>(rn);
    uint32_t v = rd<1>(a);
    flags_logic<1>(v);
    idle(2);
    wr<1>(a, v | 0x80);
  }
}

template <int CC, int EA>
void op_scc(uint32_t op) {
  uint32_t v = cond<CC>() ? 0xFF : 0;
  uint32_t rn = op & 7;
  if constexpr (EA == detail::DN) {
    set_d<1>(rn, v);
    // Setting the register to 0xFF costs 2 cycles more than clearing it. The memory form takes the
    // same time either way.
    if (v) idle(2);
  } else {
    uint32_t a = ea_addr<EA, 1>(rn);
    // The value is dropped; the read is there for the bus access and its cycles, as the 68000
    // reads before it writes.
    rd<1>(a);
    wr<1>(a, v);
  }
}

void op_swap(uint32_t op) {
  uint32_t& d = D(op & 7);
  d = d >> 16 | d << 16;
  flags_logic<4>(d);
}

template <int SZ>
void op_ext(uint32_t op) {
  uint32_t rn = op & 7;
  if constexpr (SZ == 2) {
    // The byte is widened to a word only, and set_d is given 16 bits so the upper half of the
    // register is kept. The long form below replaces the whole register.
    uint32_t v = sext8(D(rn)) & 0xFFFF;
    set_d<2>(rn, v);
    flags_logic<2>(v);
  } else {
    uint32_t v = sext16(D(rn));
    D(rn) = v;
    flags_logic<4>(v);
  }
}

// ---- status register -----------------------------------------------------------------------------

template <int EA>
void op_move_from_sr(uint32_t op) {
  // No privilege test: on the 68000, unlike later members of the family, user mode may read the
  // status register.
  uint32_t rn = op & 7;
  if constexpr (EA == detail::DN) {
    set_d<2>(rn, get_sr());
    idle(2);
  } else {
    uint32_t a = ea_addr<EA, 2>(rn);
    rd<2>(a);
    wr<2>(a, get_sr());
  }
}

template <int EA>
void op_move_to_ccr(uint32_t op) {
  // A whole word is read even though only its low five bits reach the flags.
  uint32_t v = read_ea<EA, 2>(op & 7);
  set_ccr(v & 0x1F);
  idle(8);
}

template <int EA>
void op_move_to_sr(uint32_t op) {
  if (!ctx.s) return refuse(8);
  uint32_t v = read_ea<EA, 2>(op & 7);
  set_sr(v);
  idle(8);
}

void op_move_usp(uint32_t op) {
  if (!ctx.s) return refuse(8);
  // Bit 3 of the opcode gives the direction: set loads An from the user stack pointer, clear
  // stores An into it. The handler runs in supervisor mode, where the user pointer sits in bank
  // entry 0 and A7 is the supervisor one.
  if (op & 8) A(op & 7) = ctx.sp[0];
  else ctx.sp[0] = A(op & 7);
}

// ---- moves ---------------------------------------------------------------------------------------

template <int SZ, int SRC, int DST>
void op_move(uint32_t op) {
  using namespace detail;
  uint32_t v = read_ea<SRC, SZ>(op & 7);
  if constexpr (SZ == 4 && (DST == AI || DST == PI || DST == DI || DST == IX || DST == AL)) {
    // A long write that faults leaves the flags half done: from the low word after a memory
    // source (but complete before d16/d8); from a register or an immediate, untouched before
    // (An) and (An)+, N and Z of the high word before d16/d8, complete before (xxx).l.
    if constexpr (SRC >= AI && SRC <= PCX) {
      if constexpr (DST == AI || DST == PI || DST == AL) flags_logic<2>(v & 0xFFFF);
      else flags_logic<4>(v);
    } else if constexpr (DST == DI || DST == IX) {
      // Shifting by 24 brings bit 31 to bit 7, where N lives. Since Z is kept inverted, the high
      // word itself serves as not_z.
      ctx.n = v >> 24;
      ctx.not_z = v >> 16;
    } else if constexpr (DST == AL) {
      flags_logic<4>(v);
    }
    write_ea<DST, SZ, true>((op >> 9) & 7, v);
    flags_logic<4>(v);
  } else {
    // All other moves set their flags before the write, so a write that faults finds them
    // complete. Long moves to Dn, -(An) and (xxx).w come here too.
    flags_logic<SZ>(v);
    write_ea<DST, SZ, true>((op >> 9) & 7, v);
  }
}

template <int SZ, int SRC>
void op_movea(uint32_t op) {
  uint32_t v = read_ea<SRC, SZ>(op & 7);
  // MOVEA changes no flags, and a word source fills the whole address register.
  A((op >> 9) & 7) = SZ == 2 ? sext16(v) : v;
}

void op_moveq(uint32_t op) {
  uint32_t v = sext8(op);
  D((op >> 9) & 7) = v;
  flags_logic<4>(v);
}

template <int SZ, bool ToMem>
void op_movep(uint32_t op) {
  uint32_t a = A(op & 7) + sext16(fetch16());
  uint32_t rn = (op >> 9) & 7;
  if constexpr (ToMem) {
    uint32_t d = D(rn);
    // The most significant byte goes to the lowest address, and the address advances by 2, so one
    // half of the data bus is used throughout. A long 0x11223344 at address a puts 0x11 at a, 0x22
    // at a + 2, and so on.
    for (int i = SZ - 1; i >= 0; --i, a += 2) wr<1>(a, d >> (8 * i));
  } else {
    uint32_t v = 0;
    for (int i = 0; i < SZ; ++i, a += 2) v = v << 8 | rd<1>(a);
    set_d<SZ>(rn, v);
  }
}

template <int SZ, int EA>
void op_movem_to_mem(uint32_t op) {
  uint32_t list = fetch16();
  uint32_t rn = op & 7;
  if constexpr (EA == detail::PD) {
    uint32_t a = A(rn);
    // Longs go low word first.
    if constexpr (SZ == 4)
      if ((a & 1) && list) address_fault(a - 2, true, false);
    // Each pass handles the lowest set bit of the list and then clears it. An empty list makes no
    // access and leaves An unchanged.
    for (uint32_t l = list; l; l &= l - 1) {
      a -= SZ;
      // For -(An) the mask is reversed: bit 0 is A7 and bit 15 is D0. An itself is updated only
      // after the loop, so if it is in the list its starting value is stored.
      wr<SZ>(a, ctx.r[15 - std::countr_zero(l)]);
    }
    A(rn) = a;
  } else {
    uint32_t a = ea_addr<EA, SZ>(rn);
    for (uint32_t l = list; l; l &= l - 1) {
      wr<SZ>(a, ctx.r[std::countr_zero(l)]);
      a += SZ;
    }
  }
}

template <int SZ, int EA>
void op_movem_to_reg(uint32_t op) {
  constexpr bool prog = EA == detail::PCD || EA == detail::PCX;
  uint32_t list = fetch16();
  uint32_t rn = op & 7;
  uint32_t a = EA == detail::PI ? A(rn) : ea_addr<EA, SZ>(rn);
  for (uint32_t l = list; l; l &= l - 1) {
    uint32_t k = uint32_t(std::countr_zero(l));
    uint32_t v = rd<SZ, prog>(a);
    keep(k);
    // Words are sign-extended to 32 bits for data registers as well, unlike an ordinary word move.
    ctx.r[k] = SZ == 2 ? sext16(v) : v;
    a += SZ;
  }
  idle(4);
  // This comes after the loop so that the stepped address wins if An was also in the list; the
  // value loaded for it is discarded.
  if constexpr (EA == detail::PI) A(rn) = a;
}

void op_exg(uint32_t op) {
  uint32_t x = (op >> 9) & 7, y = op & 7;
  // The mode field is 0x08 for two data registers and 0x09 for two address registers. Otherwise Dx
  // is exchanged with Ay.
  uint32_t mode = (op >> 3) & 0x1F;
  uint32_t& rx = mode == 0x09 ? A(x) : D(x);
  uint32_t& ry = mode == 0x08 ? D(y) : A(y);
  uint32_t t = rx;
  rx = ry;
  ry = t;
  idle(2);
}

// ---- addresses and control -----------------------------------------------------------------------

// Internal cycles of JMP and JSR, and of LEA and PEA, beyond their accesses.
static constexpr int jump_idle(int ea) {
  using namespace detail;
  return ea == AI ? 4 : ea == DI || ea == AW || ea == PCD ? 2 : ea == IX || ea == PCX ? 4 : 0;
}
static constexpr int lea_idle(int ea) { return ea == detail::IX || ea == detail::PCX ? 2 : 0; }

template <int EA>
void op_lea(uint32_t op) {
  uint32_t a = ea_addr<EA, 4>(op & 7);
  idle(lea_idle(EA));
  A((op >> 9) & 7) = a;
}

template <int EA>
void op_pea(uint32_t op) {
  uint32_t a = ea_addr<EA, 4>(op & 7);
  idle(lea_idle(EA));
  push32(a);
}

template <int EA>
void op_jmp(uint32_t op) {
  uint32_t a = ea_addr<EA, 4>(op & 7);
  idle(jump_idle(EA));
  jump(a);
}

template <int EA>
void op_jsr(uint32_t op) {
  uint32_t a = ea_addr<EA, 4>(op & 7);
  idle(jump_idle(EA));
  // The odd target is tested before the push, so the fault finds the stack unwritten. op_bsr does
  // these steps the other way round.
  if (a & 1) jump_fault(a, ctx.pc);
  push32(ctx.pc);
  ctx.pc = a;
}

template <int CC>
void op_bcc(uint32_t op) {
  // Displacements count from the word after the opcode, so pc is saved before an extension word
  // moves it on. A zero byte displacement selects the word form.
  uint32_t base = ctx.pc;
  uint32_t disp = sext8(op);
  bool word = disp == 0;
  if (word) disp = sext16(fetch16());
  if (cond<CC>()) {
    idle(word ? 2 : 6);
    jump(base + disp);
  } else {
    // One figure serves both forms, as the word form has already been charged for its extension
    // fetch: 8 cycles in all for byte, 12 for word.
    idle(4);
  }
}

void op_bsr(uint32_t op) {
  uint32_t base = ctx.pc;
  uint32_t disp = sext8(op);
  bool word = disp == 0;
  if (word) disp = sext16(fetch16());
  idle(word ? 2 : 6);
  push32(ctx.pc);
  uint32_t target = base + disp;
  // The return address is already on the stack when an odd target is found.
  if (target & 1) jump_fault(target, target);
  ctx.pc = target;
}

template <int CC>
void op_dbcc(uint32_t op) {
  uint32_t base = ctx.pc;
  uint32_t disp = sext16(fetch16());
  if (cond<CC>()) {
    idle(4);
    return;
  }
  uint32_t rn = op & 7;
  uint32_t count = (D(rn) - 1) & 0xFFFF;
  // The counter ends the loop on passing from 0 to 0xFFFF, so a start value of n runs the body n +
  // 1 times. Only the low word of Dn counts; the upper half is kept.
  if (count == 0xFFFF) {
    set_d<2>(rn, count);
    idle(6);
  } else {
    idle(2);
    uint32_t target = base + disp;
    // The test stands before the counter is written back, so a fault on an odd target leaves Dn
    // undecremented.
    if (target & 1) jump_fault(target, ctx.pc);
    set_d<2>(rn, count);
    ctx.pc = target;
  }
}

void op_rts(uint32_t) {
  uint32_t pc = pop32();
  idle(4);
  jump(pc);
}

void op_rtr(uint32_t) {
  uint32_t ccr = pop16();
  uint32_t pc = pop32();
  set_ccr(ccr & 0x1F);
  idle(4);
  jump(pc);
}

void op_rte(uint32_t) {
  if (!ctx.s) return refuse(8);
  uint32_t sr = pop16();
  uint32_t pc = pop32();
  // Both values must be popped before the status register is loaded: a change of the S bit changes
  // which stack A7 stands for.
  set_sr(sr);
  idle(4);
  jump(pc);
}

void op_link(uint32_t op) {
  uint32_t rn = op & 7;
  uint32_t disp = sext16(fetch16());
  push32(A(rn));
  A(rn) = ctx.r[15];
  ctx.r[15] += disp;
}

void op_unlk(uint32_t op) {
  uint32_t rn = op & 7;
  uint32_t a = A(rn);
  // The saved value is read before any register changes. A7 is set next and An last, so for UNLK
  // A7 the loaded value is the one that stays.
  uint32_t v = rd<4>(a);
  ctx.r[15] = a + 4;
  A(rn) = v;
}

void op_trap(uint32_t op) { trap(32 + (op & 15), 10); }

void op_trapv(uint32_t) {
  // Only bit 7 counts. addx, for example, leaves other result bits below it in ctx.v, so a test
  // for nonzero would trap wrongly.
  if (ctx.v & 0x80) trap(7, 10);
}

// CHK compares with the bound first: a negative register whose difference to the bound is
// negative or zero takes two cycles more to trap.
template <int EA>
void op_chk(uint32_t op) {
  uint32_t bound = read_ea<EA, 2>(op & 7);
  uint32_t dn = D((op >> 9) & 7) & 0xFFFF;
  int32_t d = int16_t(dn);
  idle(6);
  ctx.not_z = 1;
  ctx.v = ctx.c = 0;
  ctx.n = d < 0 ? 0x80 : 0;
  if (d < 0) {
    // With Dn = 0xFFFF and bound 5 the difference is 0xFFFA, negative, so 10 is passed. With
    // 0xFFFE and 0x7FFF it wraps to 0x7FFF, positive, so 8.
    uint32_t diff = (dn - bound) & 0xFFFF;
    trap(6, (diff & 0x8000) || diff == 0 ? 10 : 8);
  } else if (d > int16_t(bound)) {
    trap(6, 8);
  }
}

void op_nop(uint32_t) {}

void op_reset(uint32_t) {
  if (!ctx.s) return refuse(8);
  // The hook is optional; without one the instruction only spends its time.
  if (reset_hook) reset_hook(reset_user);
  idle(128);
}

void op_stop(uint32_t) {
  if (!ctx.s) return refuse(8);
  // The operand comes from the prefetch queue, and nothing is fetched after it.
  uint32_t v = fetch16();
  idle(-4);
  set_sr(v);
  ctx.stopped |= kStopped;
}

// ---- multiply and divide -------------------------------------------------------------------------

// Ones in a word. Without a population-count instruction in the target, the builtin would be a
// library call.
static M68K_INLINE int ones16(uint32_t v) {
  // Counts are summed in parallel over pairs, nibbles and bytes. The argument must fit in 16 bits;
  // 0xFFFF ends as 0x0810, whose low five bits are 16.
  v = v - ((v >> 1) & 0x5555);
  v = (v & 0x3333) + ((v >> 2) & 0x3333);
  v = (v + (v >> 4)) & 0x0F0F;
  return int((v + (v >> 8)) & 0x1F);
}

template <int EA>
void op_mulu(uint32_t op) {
  uint32_t s = read_ea<EA, 2>(op & 7);
  uint32_t rn = (op >> 9) & 7;
  uint32_t res = s * (D(rn) & 0xFFFF);
  D(rn) = res;
  flags_logic<4>(res);
  idle(34 + 2 * ones16(s));
}

template <int EA>
void op_muls(uint32_t op) {
  uint32_t s = read_ea<EA, 2>(op & 7);
  uint32_t rn = (op >> 9) & 7;
  uint32_t res = uint32_t(int32_t(int16_t(s)) * int32_t(int16_t(D(rn))));
  D(rn) = res;
  flags_logic<4>(res);
  // MULS time depends on the places where neighbouring bits of the source differ, with a 0
  // appended below bit 0. So 0xFFFF counts 1 and 0x5555 counts 16.
  idle(34 + 2 * ones16(((s << 1) ^ s) & 0xFFFF));
}

// Flags after a quotient that does not fit in 16 bits. X keeps its value, and the callers leave
// the destination register unchanged.
M68K_INLINE void set_overflow() {
  ctx.n = 0x80;
  ctx.not_z = 1;
  ctx.v = 0x80;
  ctx.c = 0;
}

// Division times after the opcode fetch, by the steps of the microcoded algorithm.
static int divu_time(uint32_t dividend, uint32_t divisor) {
  // A high word not below the divisor means the quotient needs more than 16 bits, which ends the
  // division early.
  if ((dividend >> 16) >= divisor) return 6;
  int t = 36;
  uint32_t hdivisor = divisor << 16;
  for (int i = 0; i < 15; ++i) {
    // The bit shifted out must be taken before the shift. If it is set, the subtraction is certain
    // and adds no time; otherwise a step costs 4 cycles without a subtraction and 2 with one. The
    // result thus runs from 72 to 132.
    bool carry = int32_t(dividend) < 0;
    dividend <<= 1;
    if (carry) {
      dividend -= hdivisor;
    } else {
      t += 2;
      if (dividend >= hdivisor) {
        dividend -= hdivisor;
        --t;
      }
    }
  }
  return t * 2;
}

static int divs_time(int32_t dividend, int16_t divisor) {
  int t = dividend < 0 ? 7 : 6;
  // Negating as unsigned keeps 0x80000000 well defined, where a signed negation would overflow.
  uint32_t adividend = dividend < 0 ? 0u - uint32_t(dividend) : uint32_t(dividend);
  uint32_t adivisor = divisor < 0 ? uint32_t(-int32_t(divisor)) : uint32_t(divisor);
  if ((adividend >> 16) >= adivisor) return (t + 2) * 2 - 4;
  uint32_t q = adividend / adivisor;
  t += 53;
  if (divisor >= 0) t += dividend >= 0 ? -1 : 1;
  // Each zero among the upper 15 bits of the absolute quotient adds 2 cycles; bit 0 is not looked
  // at. For 100 / 7 the quotient 14 has 12 such zeros, so t goes from 58 to 70 and the result is
  // 140.
  for (int i = 0; i < 15; ++i) {
    if (!(q & 0x8000)) ++t;
    q <<= 1;
  }
  return t * 2;
}

template <int EA>
void op_divu(uint32_t op) {
  uint32_t s = read_ea<EA, 2>(op & 7);
  uint32_t rn = (op >> 9) & 7;
  uint32_t d = D(rn);
  // This guards the host division below as well as raising the zero-divide exception, vector 5.
  if (s == 0) {
    ctx.c = 0;
    trap(5, 14);
    return;
  }
  uint32_t q = d / s;
  if (q > 0xFFFF) {
    set_overflow();
  } else {
    // The remainder goes to the high word and the quotient to the low word: 100000 / 7 stores 5
    // and 14285.
    D(rn) = (d % s) << 16 | q;
    flags_logic<2>(q);
  }
  idle(divu_time(d, s));
}

template <int EA>
void op_divs(uint32_t op) {
  uint32_t s = read_ea<EA, 2>(op & 7);
  uint32_t rn = (op >> 9) & 7;
  int32_t d = int32_t(D(rn));
  int32_t sv = int16_t(s);
  if (sv == 0) {
    ctx.c = 0;
    trap(5, 14);
    return;
  }
  int time = divs_time(d, int16_t(sv));
  // The 64-bit division matters for 0x80000000 / -1, which overflows in 32 bits; here it gives
  // 2147483648 and is caught as overflow.
  int64_t q = int64_t(d) / sv;
  if (q > 32767 || q < -32768) {
    set_overflow();
  } else {
    // The remainder takes the sign of the dividend: -7 / 2 gives quotient -3 and remainder -1.
    int32_t r = int32_t(int64_t(d) % sv);
    D(rn) = uint32_t(r) << 16 | (uint32_t(q) & 0xFFFF);
    flags_logic<2>(uint32_t(q) & 0xFFFF);
  }
  idle(time);
}

// ---- bits ----------------------------------------------------------------------------------------

template <int Op, int EA, bool Imm>
void op_bit(uint32_t op) {
  using namespace detail;
  uint32_t bit = Imm ? fetch16() : D((op >> 9) & 7);
  uint32_t rn = op & 7;
  if constexpr (EA == DN) {
    // Bit numbers wrap at 32 for a data register but at 8 for memory, where the operand is a byte.
    bit &= 31;
    uint32_t m = 1u << bit;
    uint32_t& d = D(rn);
    // The tested bit goes straight into the inverted Z flag, and it must be read before the
    // operand is changed.
    ctx.not_z = d & m;
    if constexpr (Op == BCHG) d ^= m;
    else if constexpr (Op == BCLR) d &= ~m;
    else if constexpr (Op == BSET) d |= m;
    if constexpr (Op == BTST) idle(2);
    else if constexpr (Op == BCLR) idle(bit < 16 ? 4 : 6);
    else idle(bit < 16 ? 2 : 4);
  } else if constexpr (Op == BTST) {
    ctx.not_z = read_ea<EA, 1>(rn) & (1u << (bit & 7));
    if constexpr (EA == IM) idle(2);
  } else {
    uint32_t m = 1u << (bit & 7);
    uint32_t a = ea_addr<EA, 1>(rn);
    uint32_t d = rd<1>(a);
    ctx.not_z = d & m;
    wr<1>(a, Op == BCHG ? d ^ m : Op == BCLR ? d & ~m : d | m);
  }
}

// ---- shifts and rotates --------------------------------------------------------------------------

template <int Kind, bool Left, int SZ>
M68K_INLINE uint32_t shift(uint32_t d, uint32_t n) {
  using namespace detail;
  constexpr uint32_t M = kMask<SZ>;
  constexpr int S = kSh<SZ>;
  constexpr uint32_t B = SZ * 8;
  uint32_t res = d;
  ctx.v = 0;
  if constexpr (Kind == AS || Kind == LS) {
    if (n == 0) {
      ctx.c = 0;
    } else if constexpr (Left) {
      if (n <= B) {
        // In 64 bits a long can be shifted by 32. The last bit shifted out lands just above the
        // operand, and the shift by S takes it to bit 8: for bytes, 0x81 << 1 is 0x102, result
        // 0x02 with carry.
        uint64_t f = uint64_t(d) << n;
        res = uint32_t(f) & M;
        ctx.x = ctx.c = uint32_t(f >> S);
      } else {
        res = 0;
        ctx.x = ctx.c = 0;
      }
      if constexpr (Kind == AS) {
        if (n >= B) {
          ctx.v = d ? 0x80 : 0;
        } else {
          // ASL sets V if the sign changes at any point, that is, if the top n + 1 bits are not
          // all equal. For a byte and n = 1 the mask is 0xC0: 0x40 sets V, 0xC0 does not.
          uint32_t top = (M << (B - 1 - n)) & M;
          uint32_t t = d & top;
          ctx.v = (t != 0 && t != top) ? 0x80 : 0;
        }
      }
    } else if constexpr (Kind == LS) {
      if (n <= B) {
        res = uint32_t(uint64_t(d) >> n);
        ctx.x = ctx.c = uint32_t((uint64_t(d) >> (n - 1)) & 1) << 8;
      } else {
        res = 0;
        ctx.x = ctx.c = 0;
      }
    } else {
      int64_t sd = SZ == 1 ? int8_t(d) : SZ == 2 ? int16_t(d) : int32_t(d);
      if (n >= B) {
        // From the operand width on, only copies of the sign bit remain, in the result as well as
        // in the carry.
        res = sd < 0 ? M : 0;
        ctx.x = ctx.c = sd < 0 ? 0x100 : 0;
      } else {
        res = uint32_t(sd >> n) & M;
        ctx.x = ctx.c = uint32_t((sd >> (n - 1)) & 1) << 8;
      }
    }
  } else if constexpr (Kind == RO) {
    if (n == 0) {
      ctx.c = 0;
    } else {
      // A nonzero multiple of the width leaves the value as it was but still sets C from it. The
      // test of k also avoids a shift by the full width. X is not affected by plain rotates.
      uint32_t k = n & (B - 1);
      if (k) res = Left ? ((d << k) | (d >> (B - k))) & M : ((d >> k) | (d << (B - k))) & M;
      ctx.c = Left ? (res & 1) << 8 : (res >> S) << 1;
    }
  } else {
    // X takes part as an extra bit above the operand, so the rotation repeats every B + 1 steps:
    // 9, 17 or 33.
    uint32_t k = n % (B + 1);
    if (k) {
      uint64_t v = uint64_t(d) | uint64_t((ctx.x >> 8) & 1) << B;
      uint64_t all = (uint64_t(1) << (B + 1)) - 1;
      v = Left ? ((v << k) | (v >> (B + 1 - k))) & all : ((v >> k) | (v << (B + 1 - k))) & all;
      res = uint32_t(v) & M;
      ctx.x = uint32_t(v >> B) << 8;
    }
    ctx.c = ctx.x;
  }
  ctx.n = res >> S;
  ctx.not_z = res;
  return res;
}

template <int Kind, bool Left, int SZ, bool Imm>
void op_shift_reg(uint32_t op) {
  uint32_t c = (op >> 9) & 7;
  // An immediate count of 0 means 8. A count from a register is taken modulo 64, so it can exceed
  // the operand width.
  uint32_t n = Imm ? (c ? c : 8) : D(c) & 63;
  uint32_t rn = op & 7;
  set_d<SZ>(rn, shift<Kind, Left, SZ>(D(rn) & detail::kMask<SZ>, n));
  // Time follows the full count, even where the result no longer changes: a byte shift by 40 takes
  // 82 internal cycles.
  idle((SZ == 4 ? 4 : 2) + 2 * int(n));
}

template <int Kind, bool Left, int EA>
void op_shift_mem(uint32_t op) {
  uint32_t a = ea_addr<EA, 2>(op & 7);
  uint32_t d = rd<2>(a);
  // Memory shifts work on a word and move it by exactly one bit.
  wr<2>(a, shift<Kind, Left, 2>(d, 1));
}
