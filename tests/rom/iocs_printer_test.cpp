// The printer port with no printer on it: every call answers "not ready" and none hangs.

#include "iocs_fixture.h"

namespace {

// One table of calls runs with no printer attached, then the work area and the vector table show
// what the calls left behind. Its order matters: the second _PRNINTST is refused because the first
// has hooked the interrupt.
constexpr u32 FAIL = 0xFFFFFFFF;
constexpr u32 PRTPARA = 0x0A16;
constexpr u32 PRTPARA_BYTES = 0x62;
constexpr u32 PRTLINE = 0x0A78;
constexpr u32 PRTWIDTH = 0x0A79;
constexpr u32 BLOCK = 0x20000;
constexpr u32 HANDLER = 0x20100;

struct IocsPrinter : IocsMachine {};

TEST_F(IocsPrinter, NoPrinterIsNotReadyAndNothingHangs) {
  // Neighbouring bytes differ, running from 0x30 to 0x91, so a short or shifted copy would show.
  for (u32 i = 0; i < PRTPARA_BYTES; ++i) poke8(BLOCK + i, u8(0x30 + i));
  // 0x4E73 is the 68000's RTE, so the handler would return at once if it were entered.
  poke16(HANDLER, 0x4E73);
  check({
      {"_SNSPRN: not ready", 0x3D, {}, {{D0, 0}}},
      {"_INIT_PRN: 60 lines of 80", 0x3C, {{D1, 0x3C50}}, {{D0, 0}}},
      {"_INIT_PRN keeping the settings", 0x3C, {{D1, 0xFFFF}}, {{D0, 0}}},
      {"_OUTLPT gives up after a second", 0x3E, {{D1, 'A'}}, {{D0, FAIL}}},
      {"_OUTPRN gives up at once", 0x3F, {{D1, 'B'}}, {{D0, FAIL}}},
      {"_SET_PRN copies the parameter block", 0x3A, {{A1, BLOCK}}, {{D0, 0}}},
      {"_SET_PRN without a block", 0x3A, {{A1, 0}}, {{D0, FAIL}}},
      {"_PRNINTST hooks the ready interrupt", 0x6F, {{A1, HANDLER}}, {{D0, 0}}},
      {"_PRNINTST while hooked", 0x6F, {{A1, HANDLER}}, {{D0, FAIL}}},
      {"_PRNINTST releases it", 0x6F, {{A1, 0}}, {{D0, 0}}},
  });
  // 0x3C50 holds 60 and 80 in its two bytes, and the later 0xFFFF left both alone.
  EXPECT_EQ(peek8(PRTLINE), 60);
  EXPECT_EQ(peek8(PRTWIDTH), 80);
  for (u32 i = 0; i < PRTPARA_BYTES; ++i) ASSERT_EQ(peek8(PRTPARA + i), u8(0x30 + i)) << i;
  EXPECT_EQ(peek32(4 * 0x63), HANDLER) << "the printer's vector";
}

}  // namespace
