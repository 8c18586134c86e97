// The OPM's registers and its timer interrupt through the IOCS, and the ADPCM calls: DMA channel
// 3, the PPI's divider and output bits and the OPM's clock bit as each call leaves them, read back
// by the calls that follow it.

#include "core/dmac.h"
#include "iocs_fixture.h"

namespace {

constexpr u32 FAIL = 0xFFFFFFFF;
// SetUp fills $20000 to $4FFFF with sample bytes, and CHAIN, HANDLER and COUNTER all lie inside
// that range. The tests therefore write their tables and code after SetUp has run. The long
// transfer of 0x20000 bytes ends at $3FFFF, just below CHAIN.
constexpr u32 SAMPLE = 0x20000;
constexpr u32 CHAIN = 0x40000;
constexpr u32 HANDLER = 0x41000;
constexpr u32 COUNTER = 0x41100;
constexpr u32 DMA3 = 0xE840C0;
constexpr u32 PPI_PORT_C = 0xE9A005;
constexpr u32 OPM1B_SAVE = 0x09DA;
constexpr u32 PCMMOD = 0x0C32;
constexpr u32 B_BPEEK = 0x82, B_LPEEK = 0x84, ADPCMOUT = 0x60, ADPCMINP = 0x61, ADPCMAOT = 0x62,
              ADPCMLOT = 0x64, ADPCMSNS = 0x66, ADPCMMOD = 0x67, OPMSET = 0x68;

struct IocsSound : IocsMachine {
  void SetUp() override {
    IocsMachine::SetUp();
    for (u32 n = 0; n < 0x30000; ++n) poke8(SAMPLE + n, n & 1 ? 0x33 : 0xBB);
  }
  // Reads the register byte from the emulator's own state, so looking at it needs no IOCS call and
  // no bus access.
  u8 channel3(u32 reg) const { return m->dmac->channel[3].reg[reg]; }
};

TEST_F(IocsSound, OpmsetWritesRegistersAndKeepsTheClockBits) {
  check({
      {"_OPMSET $20", OPMSET, {{D1, 0x20}, {D2, 0xC7}}, {{D0, 0}}},
      {"_OPMSET $1B: the LFO waveform", OPMSET, {{D1, 0x1B}, {D2, 0xFF}}, {{D0, 0}}},
      {"_OPMSNS: no timer has run", 0x69, {}, {{D0, 0}}},
  });
  EXPECT_EQ(m->opm->regs[0x20] & 0xFF, 0xC7u);
  // The call passed 0xFF for $1B, but 0x3F arrives, so bits 7 and 6 keep the zeros they had. The
  // ROM's saved copy must agree with the chip, because the ADPCM test below reads the clock bit
  // from that copy.
  EXPECT_EQ(m->opm->regs[0x1B] & 0xFF, 0x3Fu) << "CT1 and CT2 stay the ADPCM's and the floppy's";
  EXPECT_EQ(peek8(OPM1B_SAVE), 0x3F);
}

// The OPM's timer A through _OPMINTST: the handler counts and resets the timer's flag.
TEST_F(IocsSound, OpmTimerInterruptReachesTheHook) {
  // The handler writes the OPM's register number first and its data second. The 0x15 sent to $14
  // keeps timer A running (bit 0) with its interrupt enabled (bit 2) and resets its overflow flag
  // (bit 4). Without that reset the count would not follow the overflows.
  const u16 handler[] = {0x52B9, u16(COUNTER >> 16), u16(COUNTER),       // addq.l #1,COUNTER
                         0x13FC, 0x0014, 0x00E9, 0x0001,                 // move.b #$14,$E90001
                         0x13FC, 0x0015, 0x00E9, 0x0003,                 // move.b #$15,$E90003
                         0x4E73};                                        // rte
  for (u32 n = 0; n < std::size(handler); ++n) poke16(HANDLER + 2 * n, handler[n]);
  poke32(COUNTER, 0);
  check({
      {"_OPMINTST", 0x6A, {{A1, HANDLER}}, {{D0, 0}}},
      {"_OPMINTST while hooked", 0x6A, {{A1, HANDLER}}, {{D0, FAIL}}},
      {"_OPMSET timer A high bits: 16.4 ms", OPMSET, {{D1, 0x10}, {D2, 0}}, {{D0, 0}}},
      {"_OPMSET timer A low bits", OPMSET, {{D1, 0x11}, {D2, 0}}, {{D0, 0}}},
      {"_OPMSET timer A on with its interrupt", OPMSET, {{D1, 0x14}, {D2, 0x15}}, {{D0, 0}}},
  });
  // The timer was already running when check() returned, so the handler may have counted by now.
  // Clearing here limits the count to the 60 frames below: one second over 16.384 ms gives about
  // 61.
  poke32(COUNTER, 0);
  for (int frame = 0; frame < 60; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_NEAR(double(peek32(COUNTER)), 61, 3) << "every 16.4 ms for a second";
}

// Each rate code's clock and divider, and the output bits; a new call waits for the one before.
TEST_F(IocsSound, AdpcmoutSetsRateOutputAndChannel3) {
  // In d1 the high byte is the rate code and the low byte the output. For 0x0101 the expected port
  // value is 0x5: divider 1 shifted to bit 2, plus bit 0 for the muted right side. The expected
  // clock bit is 0x80 for rates 0 and 1, and 0 from rate 2 on.
  struct Rate {
    u32 d1;
    u8 port_c_low;  // divider << 2 | left muted << 1 | right muted
    u8 ct;
  };
  const Rate rates[] = {{0x0003, 0x0, 0x80}, {0x0101, 0x5, 0x80}, {0x0202, 0x2, 0x00},
                        {0x0300, 0x7, 0x00}, {0x0403, 0x8, 0x00}};
  std::vector<u32> sense;
  for (const Rate& r : rates) {
    // Each rate queues exactly four calls, so rate n's results sit at 4n (the play call), 4n + 1
    // (port C), 4n + 2 (the saved $1B) and 4n + 3 (the sense). The checks below index by this
    // layout; a call added to the loop must change them too.
    add(ADPCMOUT, {{D1, r.d1}, {D2, 64}, {A1, SAMPLE}});
    add(B_BPEEK, {{A1, PPI_PORT_C}});
    add(B_BPEEK, {{A1, OPM1B_SAVE}});
    sense.push_back(add(ADPCMSNS, {}));
  }
  // Rate code 5 is refused. The three reads of channel 3 that follow therefore show what the last
  // accepted call, 0x0403, set up.
  const u32 bad_rate = add(ADPCMOUT, {{D1, 0x0503}, {D2, 64}, {A1, SAMPLE}});
  const u32 dma_ocr = add(B_BPEEK, {{A1, DMA3 + DMAC_OCR}});
  const u32 dma_dar = add(B_LPEEK, {{A1, DMA3 + DMAC_DAR}});
  const u32 dma_niv = add(B_BPEEK, {{A1, DMA3 + DMAC_NIV}});
  ASSERT_TRUE(run());
  for (u32 n = 0; n < std::size(rates); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(out(4 * n, D0), 0u);
    EXPECT_EQ(out(4 * n + 1, D0) & 0x0F, rates[n].port_c_low);
    EXPECT_EQ(out(4 * n + 2, D0) & 0xC0, rates[n].ct);
    EXPECT_EQ(out(sense[n], D0), 2u) << "playing";
  }
  EXPECT_EQ(out(bad_rate, D0), FAIL);
  EXPECT_EQ(out(dma_ocr, D0), 0x32u) << "memory to device, bytes, the device's requests";
  EXPECT_EQ(out(dma_dar, D0), 0xE92003u);
  EXPECT_EQ(out(dma_niv, D0), 0x6Au);
  EXPECT_EQ(m->opm->regs[0x1B] & 0x80, 0u) << "the last rate at 8 MHz";
  // 64 bytes hold 128 four-bit samples, about 8 ms at 15.6 kHz, so the transfer should end within
  // the first frame. The limit of ten frames keeps a lost end interrupt from hanging the test.
  for (int frame = 0; frame < 10 && peek8(PCMMOD); ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(peek8(PCMMOD), 0) << "the end interrupt closed the transfer";
  EXPECT_EQ(m->adpcm->status & 0x80, 0x80u) << "the voice stopped";
  EXPECT_EQ(channel3(DMAC_CSR) & (DMAC_COC | DMAC_ACT), 0) << "the channel's flags cleared";
}

// The plain form cut into blocks, the two chain forms, pause, resume and stop.
TEST_F(IocsSound, AdpcmChainsPauseAndStop) {
  // An array-chain entry takes six bytes, a long address and a word count, so the second one
  // starts at CHAIN + 6. A link-array entry adds the long address of the next entry, which may lie
  // anywhere, and an address of 0 ends the list.
  poke32(CHAIN, SAMPLE);  // array chain: two entries
  poke16(CHAIN + 4, 100);
  poke32(CHAIN + 6, SAMPLE + 0x1000);
  poke16(CHAIN + 10, 50);
  poke32(CHAIN + 0x20, SAMPLE);  // link-array chain: two entries
  poke16(CHAIN + 0x24, 30);
  poke32(CHAIN + 0x26, CHAIN + 0x30);
  poke32(CHAIN + 0x30, SAMPLE + 0x2000);
  poke16(CHAIN + 0x34, 20);
  poke32(CHAIN + 0x36, 0);
  // The order matters, since each row reads the state that the row before left. The first transfer
  // would play for some 16 seconds, so pause, resume and stop all find it running. In the OCR
  // values bits 3 and 2 tell the chain: 0x32 has none, 0x3A is an array and 0x3E a linked one; bit
  // 7 in 0xB2 turns the direction round. Bit 5 of the CCR is the halt.
  check({
      {"_ADPCMOUT of 0x20000 bytes", ADPCMOUT, {{D1, 0x0403}, {D2, 0x20000}, {A1, SAMPLE}}, {{D0, 0}}},
      {"its chain: three blocks", B_BPEEK, {{A1, DMA3 + DMAC_OCR}}, {{D0, 0x3A}}},
      {"_ADPCMSNS", ADPCMSNS, {}, {{D0, 0x02}}},
      {"_ADPCMMOD pause", ADPCMMOD, {{D1, 1}}, {{D0, 0}}},
      {"halted", B_BPEEK, {{A1, DMA3 + DMAC_CCR}}, {{D0, 0x28}}},
      {"_ADPCMMOD resume", ADPCMMOD, {{D1, 2}}, {{D0, 0}}},
      {"running again", B_BPEEK, {{A1, DMA3 + DMAC_CCR}}, {{D0, 0x08}}},
      {"_ADPCMMOD stop", ADPCMMOD, {{D1, 0}}, {{D0, 0}}},
      {"_ADPCMSNS after the stop", ADPCMSNS, {}, {{D0, 0}}},
      {"_ADPCMMOD 3", ADPCMMOD, {{D1, 3}}, {{D0, FAIL}}},
      {"_ADPCMAOT", ADPCMAOT, {{D1, 0x0403}, {D2, 2}, {A1, CHAIN}}, {{D0, 0}}},
      {"array chain", B_BPEEK, {{A1, DMA3 + DMAC_OCR}}, {{D0, 0x3A}}},
      {"_ADPCMSNS", ADPCMSNS, {}, {{D0, 0x12}}},
      {"_ADPCMLOT waits for it", ADPCMLOT, {{D1, 0x0403}, {A1, CHAIN + 0x20}}, {{D0, 0}}},
      {"link-array chain", B_BPEEK, {{A1, DMA3 + DMAC_OCR}}, {{D0, 0x3E}}},
      {"_ADPCMSNS", ADPCMSNS, {}, {{D0, 0x22}}},
      {"_ADPCMAOT of no entries", ADPCMAOT, {{D1, 0x0403}, {D2, 0}, {A1, CHAIN}}, {{D0, FAIL}}},
      {"_ADPCMINP: recording", ADPCMINP, {{D1, 0x0403}, {D2, 256}, {A1, SAMPLE}}, {{D0, 0}}},
      {"device to memory", B_BPEEK, {{A1, DMA3 + DMAC_OCR}}, {{D0, 0xB2}}},
      {"_ADPCMSNS", ADPCMSNS, {}, {{D0, 0x04}}},
      {"_ADPCMMOD stop", ADPCMMOD, {{D1, 0}}, {{D0, 0}}},
  });
  // A block's count is 16 bits wide, so 0x20000 bytes are cut into 0xFF00 + 0xFF00 + 0x200. The
  // table is read after all the calls, so the later ones must have left it as it was.
  EXPECT_EQ(peek32(0x1380), SAMPLE) << "the ROM's chain for the long block";
  EXPECT_EQ(peek16(0x1384), 0xFF00);
  EXPECT_EQ(peek32(0x1386), SAMPLE + 0xFF00);
  EXPECT_EQ(peek16(0x138A), 0xFF00);
  EXPECT_EQ(peek32(0x138C), SAMPLE + 0x1FE00);
  EXPECT_EQ(peek16(0x1390), 0x200);
  EXPECT_EQ(peek8(PCMMOD), 0);
  EXPECT_EQ(m->adpcm->status & 0x80, 0x80u) << "the voice stopped";
}

// The machine records silence; a call to play waits for the recording to end.
TEST_F(IocsSound, AdpcminpRecordsAndTheNextCallWaitsForIt) {
  constexpr u32 BUFFER = 0x50000;
  // The four bytes past the 256 keep 0x55 unless the recording runs over its end.
  for (u32 n = 0; n < 260; ++n) poke8(BUFFER + n, 0x55);
  check({
      {"_ADPCMINP 256 bytes at 15.6 kHz", ADPCMINP, {{D1, 0x0403}, {D2, 256}, {A1, BUFFER}}, {{D0, 0}}},
      {"_ADPCMSNS: recording", ADPCMSNS, {}, {{D0, 0x04}}},
      {"_ADPCMOUT waits for it", ADPCMOUT, {{D1, 0x0403}, {D2, 64}, {A1, SAMPLE}}, {{D0, 0}}},
      {"_ADPCMSNS: playing", ADPCMSNS, {}, {{D0, 0x02}}},
  });
  // The buffer can be read at once: _ADPCMOUT returned only after the recording had ended, so all
  // 256 bytes are in place.
  for (u32 n = 0; n < 256; ++n) ASSERT_EQ(peek8(BUFFER + n), 0x80) << "byte " << n;
  EXPECT_EQ(peek8(BUFFER + 256), 0x55);
}

}  // namespace
