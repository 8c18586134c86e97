// Opcode decoding: fills the 65536-entry handler table of Cpu<Bus> once per process.

namespace detail {

// Calls f with std::integral_constant<int, v> for a runtime v in [0, N).
template <int N, class F>
auto pick(int v, F&& f) {
  // Runs through 0 to N-1 and calls f only for the value equal to v, which turns a run-time field
  // into a template argument. f is compiled for every value in the range, so even combinations
  // that the decoder rejects must compile.
  return [&]<int... I>(std::integer_sequence<int, I...>) {
    // The result type is taken from f called with 0, so calls for the other values must return
    // something assignable to it. A v outside [0, N) matches nothing and leaves the
    // value-initialised h, which is null for a handler.
    decltype(f(std::integral_constant<int, 0>{})) h{};
    ((v == I ? (h = f(std::integral_constant<int, I>{}), 0) : 0), ...);
    return h;
  }(std::make_integer_sequence<int, N>{});
}

}  // namespace detail

// Reads the number from the type of the lambda parameter, so it can serve as a template argument.
// The parameter must be taken by value: with auto& the decltype would be a reference and ::value
// would not compile.
#define M68K_V(x) decltype(x)::value

// Splits each opcode into its fields, checks that the 68000 allows the combination and picks the
// handler instantiated for those fields. A case that rejects an encoding just leaves h null, and
// the last statement of the loop turns that into the illegal-instruction handler.
template <class Bus>
void Cpu<Bus>::build_tables() {
  using namespace detail;
  using H = Handler;
  // Size field 0-2 of most instructions, as an index 0-2 for pick<3>.
  auto with_ea_size = [](int ea, int sz, auto make) -> H {
    // Callers must have ruled out size code 3, since pick<3> would give null for it. They turn the
    // index into bytes with 1 << Z, so 0, 1, 2 become 1, 2, 4.
    return pick<12>(ea, [&](auto E) { return pick<3>(sz, [&](auto Z) -> H { return make(E, Z); }); });
  };

  // The counter is wider than an opcode because a 16-bit one would wrap to 0 and never reach the
  // limit.
  for (uint32_t op = 0; op < 0x10000; ++op) {
    const int mode = (op >> 3) & 7, reg = op & 7;
    const int ea = ea_kind(mode, reg);
    const int sz = (op >> 6) & 3;
    const int rn = (op >> 9) & 7;
    H h = nullptr;
    switch (op >> 12) {
      case 0x0: {
        if (op & 0x100) {
          const int type = sz;
          if (mode == 1) {
            // Mode 1 would be an address register, which the bit instructions cannot use, so these
            // encodings are MOVEP. Bit 6 selects long and bit 7 the direction: 0x01C8 has both set
            // and gives op_movep<4, true>.
            h = pick<2>((op >> 6) & 1, [&](auto L) {
              return pick<2>((op >> 7) & 1, [&](auto W) -> H {
                return &thunk<&Cpu::template op_movep<M68K_V(L) ? 4 : 2, bool(M68K_V(W))>>;
              });
            });
          } else if (type == BTST ? is_data(ea) : is_data_alterable(ea)) {
            // BTST only reads its operand, so it accepts more modes than the three types that
            // write back.
            h = pick<4>(type, [&](auto T) {
              return pick<12>(ea, [&](auto E) -> H {
                return &thunk<&Cpu::template op_bit<M68K_V(T), M68K_V(E), false>>;
              });
            });
          }
          break;
        }
        const int group = (op >> 9) & 7;
        if (group == 4) {
          // With the bit number in an extension word, BTST loses the immediate operand that the
          // register form above accepts.
          if (sz == BTST ? (is_data(ea) && ea != IM) : is_data_alterable(ea)) {
            h = pick<4>(sz, [&](auto T) {
              return pick<12>(ea, [&](auto E) -> H {
                return &thunk<&Cpu::template op_bit<M68K_V(T), M68K_V(E), true>>;
              });
            });
          }
          break;
        }
        static constexpr int kImmOp[8] = {OR, AND, SUB, ADD, -1, EOR, CMP, -1};
        // Groups 4 and 7 hold no ALU operation. Group 4 was handled above, and group 7 leaves here
        // with h still null. For example, 0x0640 is group 3 with sz 1, so it becomes op_imm<ADD,
        // 2, DN>.
        const int alu_op = kImmOp[group];
        if (alu_op < 0) break;
        // 0x3C in the low byte is byte size with an immediate as destination, which the general
        // case below would refuse. These encodings address the CCR instead, and 0x7C, the
        // word-size twin, addresses the whole SR. They exist only for OR, AND and EOR.
        if ((alu_op == OR || alu_op == AND || alu_op == EOR) && (op & 0xFF) == 0x3C) {
          h = pick<3>(alu_op == OR ? 0 : alu_op == AND ? 1 : 2, [&](auto L) -> H {
            return &thunk<&Cpu::template op_imm_ccr<M68K_V(L) == 0 ? OR : M68K_V(L) == 1 ? AND : EOR>>;
          });
        } else if ((alu_op == OR || alu_op == AND || alu_op == EOR) && (op & 0xFF) == 0x7C) {
          h = pick<3>(alu_op == OR ? 0 : alu_op == AND ? 1 : 2, [&](auto L) -> H {
            return &thunk<&Cpu::template op_imm_sr<M68K_V(L) == 0 ? OR : M68K_V(L) == 1 ? AND : EOR>>;
          });
        } else if (sz < 3 && is_data_alterable(ea)) {
          h = pick<6>(alu_op, [&](auto O) {
            return with_ea_size(ea, sz, [&](auto E, auto Z) -> H {
              return &thunk<&Cpu::template op_imm<M68K_V(O), 1 << M68K_V(Z), M68K_V(E)>>;
            });
          });
        }
        break;
      }
      case 0x1:
      case 0x2:
      case 0x3: {
        // MOVE has its own size coding: 1 is byte, 3 is word and 2 is long. It is mapped to the
        // usual 0, 1, 2 here.
        const int size_code = (op >> 12) == 1 ? 0 : (op >> 12) == 3 ? 1 : 2;
        // The destination field is reversed, with the mode in bits 6-8 and the register in bits
        // 9-11. In 0x2040 that gives mode 1, register 0, so the opcode is a long MOVEA from D0 to
        // A0.
        const int dst = ea_kind((op >> 6) & 7, rn);
        if (ea == EA_NONE || (size_code == 0 && ea == AN)) break;
        if (dst == AN) {
          if (size_code == 0) break;
          h = pick<12>(ea, [&](auto E) {
            return pick<2>(size_code - 1, [&](auto Z) -> H {
              return &thunk<&Cpu::template op_movea<M68K_V(Z) ? 4 : 2, M68K_V(E)>>;
            });
          });
        } else if (is_data_alterable(dst)) {
          h = pick<12>(ea, [&](auto E) {
            // Alterable destination kinds must be numbered below 9. A higher one would match
            // nothing here and decode as illegal.
            return pick<9>(dst, [&](auto T) {
              return pick<3>(size_code, [&](auto Z) -> H {
                return &thunk<&Cpu::template op_move<1 << M68K_V(Z), M68K_V(E), M68K_V(T)>>;
              });
            });
          });
        }
        break;
      }
      case 0x4: {
        // LEA and CHK keep a register number in bits 9-11, where the switch below expects an
        // operation. They have to be taken out first, or 0x41D0, LEA (A0),A0, would land in case
        // 0.
        if ((op & 0x1C0) == 0x1C0) {
          if (is_control(ea))
            h = pick<12>(ea, [&](auto E) -> H { return &thunk<&Cpu::template op_lea<M68K_V(E)>>; });
          break;
        }
        if ((op & 0x1C0) == 0x180) {
          if (is_data(ea))
            h = pick<12>(ea, [&](auto E) -> H { return &thunk<&Cpu::template op_chk<M68K_V(E)>>; });
          break;
        }
        if (op & 0x100) break;
        switch ((op >> 9) & 7) {
          case 0:
          case 1:
          case 2:
          case 3: {
            const int kind = (op >> 9) & 3;
            // Size code 3 is not a size here but marks the SR and CCR moves. Kind 1 has no such
            // move on the 68000 and stays illegal.
            if (sz < 3) {
              if (is_data_alterable(ea)) {
                h = pick<4>(kind, [&](auto K) {
                  return with_ea_size(ea, sz, [&](auto E, auto Z) -> H {
                    return &thunk<&Cpu::template op_unary<M68K_V(K), 1 << M68K_V(Z), M68K_V(E)>>;
                  });
                });
              }
            } else if (kind == 0 && is_data_alterable(ea)) {
              h = pick<12>(ea, [&](auto E) -> H { return &thunk<&Cpu::template op_move_from_sr<M68K_V(E)>>; });
            } else if (kind == 2 && is_data(ea)) {
              h = pick<12>(ea, [&](auto E) -> H { return &thunk<&Cpu::template op_move_to_ccr<M68K_V(E)>>; });
            } else if (kind == 3 && is_data(ea)) {
              h = pick<12>(ea, [&](auto E) -> H { return &thunk<&Cpu::template op_move_to_sr<M68K_V(E)>>; });
            }
            break;
          }
          case 4:
            if (sz == 0) {
              if (is_data_alterable(ea))
                h = pick<12>(ea, [&](auto E) -> H { return &thunk<&Cpu::template op_nbcd<M68K_V(E)>>; });
            } else if (sz == 1) {
              // SWAP occupies the data-register mode of PEA, which is free because PEA needs a
              // control address.
              if (mode == 0) h = &thunk<&Cpu::op_swap>;
              else if (is_control(ea))
                h = pick<12>(ea, [&](auto E) -> H { return &thunk<&Cpu::template op_pea<M68K_V(E)>>; });
            } else if (mode == 0) {
              h = sz == 2 ? &thunk<&Cpu::template op_ext<2>> : &thunk<&Cpu::template op_ext<4>>;
            } else if ((is_control(ea) && is_alterable(ea)) || ea == PD) {
              // Storing registers allows predecrement but not postincrement; the loading form in
              // case 6 has it the other way round.
              h = pick<12>(ea, [&](auto E) {
                return pick<2>(sz - 2, [&](auto Z) -> H {
                  return &thunk<&Cpu::template op_movem_to_mem<M68K_V(Z) ? 4 : 2, M68K_V(E)>>;
                });
              });
            }
            break;
          case 5:
            if (sz < 3) {
              if (is_data_alterable(ea))
                h = with_ea_size(ea, sz, [&](auto E, auto Z) -> H {
                  return &thunk<&Cpu::template op_tst<1 << M68K_V(Z), M68K_V(E)>>;
                });
            } else if (op == 0x4AFC) {
              // 0x4AFC sits among the TAS encodings, as mode 7, register 4. It gets the same
              // handler as the undefined opcodes.
              h = &thunk<&Cpu::op_illegal>;
            } else if (is_data_alterable(ea)) {
              h = pick<12>(ea, [&](auto E) -> H { return &thunk<&Cpu::template op_tas<M68K_V(E)>>; });
            }
            break;
          case 6:
            if (sz >= 2 && (is_control(ea) || ea == PI)) {
              h = pick<12>(ea, [&](auto E) {
                return pick<2>(sz - 2, [&](auto Z) -> H {
                  return &thunk<&Cpu::template op_movem_to_reg<M68K_V(Z) ? 4 : 2, M68K_V(E)>>;
                });
              });
            }
            break;
          case 7:
            if (sz == 1) {
              // In 0x4E40-0x4E7F the mode field selects the operation. TRAP takes two values
              // because its 4-bit vector number reaches into bit 3, and MOVE USP takes two because
              // bit 3 is its direction.
              switch ((op >> 3) & 7) {
                case 0:
                case 1: h = &thunk<&Cpu::op_trap>; break;
                case 2: h = &thunk<&Cpu::op_link>; break;
                case 3: h = &thunk<&Cpu::op_unlk>; break;
                case 4:
                case 5: h = &thunk<&Cpu::op_move_usp>; break;
                case 6:
                  switch (op & 7) {
                    case 0: h = &thunk<&Cpu::op_reset>; break;
                    case 1: h = &thunk<&Cpu::op_nop>; break;
                    case 2: h = &thunk<&Cpu::op_stop>; break;
                    case 3: h = &thunk<&Cpu::op_rte>; break;
                    case 5: h = &thunk<&Cpu::op_rts>; break;
                    case 6: h = &thunk<&Cpu::op_trapv>; break;
                    case 7: h = &thunk<&Cpu::op_rtr>; break;
                  }
                  break;
              }
            } else if (sz >= 2 && is_control(ea)) {
              h = pick<12>(ea, [&](auto E) -> H {
                return sz == 2 ? &thunk<&Cpu::template op_jsr<M68K_V(E)>> : &thunk<&Cpu::template op_jmp<M68K_V(E)>>;
              });
            }
            break;
        }
        break;
      }
      case 0x5:
        if (sz == 3) {
          h = pick<16>((op >> 8) & 15, [&](auto C) -> H {
            // DBcc uses the address-register mode that Scc cannot have, so it must be tested
            // before the data-alterable check rejects it.
            if (mode == 1) return &thunk<&Cpu::template op_dbcc<M68K_V(C)>>;
            if (!is_data_alterable(ea)) return nullptr;
            return pick<12>(ea, [&](auto E) -> H { return &thunk<&Cpu::template op_scc<M68K_V(C), M68K_V(E)>>; });
          });
        } else if (is_alterable(ea) && !(ea == AN && sz == 0)) {
          // Address registers are allowed for word and long but not for byte. 0x5388 has bit 8
          // set, sz 2 and mode 1, which gives op_addq<SUB, 4, AN>.
          h = pick<2>((op >> 8) & 1, [&](auto S) {
            return with_ea_size(ea, sz, [&](auto E, auto Z) -> H {
              return &thunk<&Cpu::template op_addq<M68K_V(S) ? SUB : ADD, 1 << M68K_V(Z), M68K_V(E)>>;
            });
          });
        }
        break;
      case 0x6:
        h = pick<16>((op >> 8) & 15, [&](auto C) -> H {
          // Condition 1 means "never" and would be useless for a branch, so the encoding is BSR.
          // The if constexpr also keeps op_bcc<1> from being instantiated.
          if constexpr (M68K_V(C) == 1) return &thunk<&Cpu::op_bsr>;
          else return &thunk<&Cpu::template op_bcc<M68K_V(C)>>;
        });
        break;
      case 0x7:
        if (!(op & 0x100)) h = &thunk<&Cpu::op_moveq>;
        break;
      case 0x8:
      case 0x9:
      case 0xB:
      case 0xC:
      case 0xD: {
        const int line = op >> 12;
        const int opmode = (op >> 6) & 7;
        const int alu_op = line == 0x8 ? OR : line == 0x9 ? SUB : line == 0xB ? CMP : line == 0xC ? AND : ADD;
        if (opmode == 3 || opmode == 7) {
          const bool word = opmode == 3;
          if (line == 0x8 || line == 0xC) {
            if (!is_data(ea)) break;
            h = pick<12>(ea, [&](auto E) -> H {
              if (line == 0x8)
                return word ? &thunk<&Cpu::template op_divu<M68K_V(E)>> : &thunk<&Cpu::template op_divs<M68K_V(E)>>;
              return word ? &thunk<&Cpu::template op_mulu<M68K_V(E)>> : &thunk<&Cpu::template op_muls<M68K_V(E)>>;
            });
          } else if (ea != EA_NONE) {
            h = pick<12>(ea, [&](auto E) {
              return pick<2>(word ? 0 : 1, [&](auto Z) {
                return pick<3>(line == 0x9 ? 0 : line == 0xB ? 1 : 2, [&](auto O) -> H {
                  constexpr int o = M68K_V(O) == 0 ? SUB : M68K_V(O) == 1 ? CMP : ADD;
                  return &thunk<&Cpu::template op_alu_a<o, M68K_V(Z) ? 4 : 2, M68K_V(E)>>;
                });
              });
            });
          }
          break;
        }
        if (opmode < 3) {
          // AND and OR cannot read an address register. ADD, SUB and CMP can, except as a byte.
          const bool ok = (alu_op == OR || alu_op == AND) ? is_data(ea) : (ea != EA_NONE && !(ea == AN && sz == 0));
          if (!ok) break;
          h = pick<6>(alu_op, [&](auto O) {
            return with_ea_size(ea, sz, [&](auto E, auto Z) -> H {
              return &thunk<&Cpu::template op_alu_to_d<M68K_V(O), 1 << M68K_V(Z), M68K_V(E)>>;
            });
          });
          break;
        }
        // opmode 4-6: Dn,<ea> forms and the register-pair instructions in modes 0 and 1.
        if (mode <= 1) {
          if (line == 0x8 || line == 0xC) {
            if (opmode == 4) {
              h = pick<2>(mode, [&](auto M) -> H {
                return line == 0xC ? &thunk<&Cpu::template op_bcd<true, bool(M68K_V(M))>>
                                   : &thunk<&Cpu::template op_bcd<false, bool(M68K_V(M))>>;
              });
            } else if (line == 0xC && ((opmode == 5 && mode <= 1) || (opmode == 6 && mode == 1))) {
              h = &thunk<&Cpu::op_exg>;
            }
          } else if (line == 0xB) {
            // EOR has no form that reads memory into a data register. Its register destination
            // therefore goes through the to-ea handler with DN, while mode 1 becomes CMPM.
            if (mode == 1)
              h = pick<3>(sz, [&](auto Z) -> H { return &thunk<&Cpu::template op_cmpm<1 << M68K_V(Z)>>; });
            else
              h = pick<3>(sz, [&](auto Z) -> H { return &thunk<&Cpu::template op_alu_to_ea<EOR, 1 << M68K_V(Z), DN>>; });
          } else {
            h = pick<2>(mode, [&](auto M) {
              return pick<3>(sz, [&](auto Z) -> H {
                return line == 0xD ? &thunk<&Cpu::template op_addx<true, 1 << M68K_V(Z), bool(M68K_V(M))>>
                                   : &thunk<&Cpu::template op_addx<false, 1 << M68K_V(Z), bool(M68K_V(M))>>;
              });
            });
          }
          break;
        }
        if (!is_memory_alterable(ea)) break;
        // Line B was given CMP above, which is right only for opmodes 0-3 and 7; here the same
        // line means EOR.
        h = pick<6>(line == 0xB ? EOR : alu_op, [&](auto O) {
          return with_ea_size(ea, sz, [&](auto E, auto Z) -> H {
            return &thunk<&Cpu::template op_alu_to_ea<M68K_V(O), 1 << M68K_V(Z), M68K_V(E)>>;
          });
        });
        break;
      }
      case 0xA:
        h = &thunk<&Cpu::op_line_a>;
        break;
      case 0xE:
        if (sz == 3) {
          // Memory shifts take their kind from bits 9-10, so bit 11 has to be clear.
          if (!(op & 0x800) && is_memory_alterable(ea)) {
            h = pick<4>((op >> 9) & 3, [&](auto K) {
              return pick<2>((op >> 8) & 1, [&](auto L) {
                return pick<12>(ea, [&](auto E) -> H {
                  return &thunk<&Cpu::template op_shift_mem<M68K_V(K), bool(M68K_V(L)), M68K_V(E)>>;
                });
              });
            });
          }
        } else {
          // Register shifts take the kind from bits 3-4 instead. Bit 5 means the count comes from
          // a register, and the last template argument is its inverse: 0xE348, LSL.W #1,D0, gives
          // op_shift_reg<1, true, 2, true>.
          h = pick<4>((op >> 3) & 3, [&](auto K) {
            return pick<2>((op >> 8) & 1, [&](auto L) {
              return pick<2>((op >> 5) & 1, [&](auto R) {
                return pick<3>(sz, [&](auto Z) -> H {
                  return &thunk<&Cpu::template op_shift_reg<M68K_V(K), bool(M68K_V(L)), 1 << M68K_V(Z), !M68K_V(R)>>;
                });
              });
            });
          });
        }
        break;
      case 0xF:
        h = &thunk<&Cpu::op_line_f>;
        break;
    }
    // No entry is left null, so dispatch can call through the table without a check.
    table_[op] = h ? h : &thunk<&Cpu::op_illegal>;
  }
}

#undef M68K_V
