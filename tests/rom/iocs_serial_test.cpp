// RS-232C through channel A of the serial controller: the bytes a program sends reach the host's
// side of the line, the host's bytes come in through the receive buffer, XON/XOFF holds output
// back, and the mode word programs the line.

#include "iocs_fixture.h"

namespace {

constexpr u32 FAIL = 0xFFFFFFFF;
constexpr u8 XON = 0x11;
constexpr u8 XOFF = 0x13;
constexpr u32 RUNNER_CASE = 0xFFF4;
constexpr u32 RSMODE = 0x0926;
constexpr u32 RSBUFCNT = 0x089C;
constexpr u32 RSBUFRED = 0x08A2;

struct IocsSerial : IocsMachine {
  std::string sent;

  static void collect(void* user, u8 byte, f64) { static_cast<std::string*>(user)->push_back(char(byte)); }

  void SetUp() override {
    IocsMachine::SetUp();
    m->scc->serial_out = collect;
    m->scc->serial_user = &sent;
  }

  u32 current_case() const { return (peek32(RUNNER_CASE) - CASES) / CASE_SIZE; }

  // Boots the runner and, once it has reached each given case, hands that case's bytes to the line.
  ::testing::AssertionResult run_feeding(const std::vector<std::pair<u32, std::string>>& feeds) {
    poke32(CASES_END, CASES + cases * CASE_SIZE);
    if (fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0) != FDD_INSERTED)
      return ::testing::AssertionFailure() << "the runner's disk was refused";
    size_t next = 0;
    for (int frame = 0; frame < 1200; ++frame) {
      machine_run_frame(m, 1.0 / 60);
      if (peek32(DONE) == 0x444F4E45) return ::testing::AssertionSuccess();
      if (next < feeds.size() && peek32(RUNNER_CASE) >= CASES && current_case() >= feeds[next].first) {
        const std::string& bytes = feeds[next++].second;
        scc_serial_receive(m->scc, reinterpret_cast<const u8*>(bytes.data()), u32(bytes.size()));
      }
    }
    return ::testing::AssertionFailure() << "the runner stopped at case " << current_case() << " of " << cases;
  }
};

TEST_F(IocsSerial, BytesGoOutComeInAndXoffHoldsOutputBack) {
  const std::vector<IocsCall> calls = {
      {"_SET232C: 9600 baud, 8 bits, 1 stop bit, no flow control", 0x30, {{D1, 0x4C07}}, {{D0, 0x4E07}}},
      {"_SET232C asks the mode", 0x30, {{D1, 0xFFFF}}, {{D0, 0x4C07}}},
      {"_SET232C of speed 12, which is none", 0x30, {{D1, 0x4C0C}}, {{D0, FAIL}}},
      {"_INP232C waits for the host's h", 0x32, {}, {{D0, 'h'}}},
      // Three bytes out take two character times, in which the host's i comes in.
      {"_OUT232C P", 0x35, {{D1, 'P'}}, {{D0, 0}}},
      {"_OUT232C k", 0x35, {{D1, 'k'}}, {{D0, 0}}},
      {"_OUT232C !", 0x35, {{D1, '!'}}, {{D0, 0}}},
      {"_ISNS232C sees i and leaves it", 0x33, {}, {{D0, 'i'}}},
      {"_LOF232C: one byte waits", 0x31, {}, {{D0, 1}}},
      {"_INP232C takes i", 0x32, {}, {{D0, 'i'}}},
      {"_ISNS232C: nothing", 0x33, {}, {{D0, 0}}},
      {"_SET232C: XON/XOFF", 0x30, {{D1, 0x4E07}}, {{D0, 0x4C07}}},
      {"_INP232C: x, after the host's XOFF", 0x32, {}, {{D0, 'x'}}},
      {"_OUT232C while the host holds XOFF gives up", 0x35, {{D1, 'A'}}, {{D0, FAIL}}},
      {"_OSNS232C: held", 0x34, {}, {{D0, 0}}},
      {"_INP232C: y, after the host's XON", 0x32, {}, {{D0, 'y'}}},
      {"_OUT232C B", 0x35, {{D1, 'B'}}, {{D0, 0}}},
  };
  std::vector<u32> index;
  for (const IocsCall& c : calls) index.push_back(add(c.number, c.in));
  ASSERT_TRUE(run_feeding({{3, "hi"}, {12, std::string{char(XOFF), 'x'}}, {15, std::string{char(XON), 'y'}}}));
  for (size_t n = 0; n < calls.size(); ++n) expect_outputs(calls[n], index[n]);
  for (int frame = 0; frame < 6; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(sent, "Pk!B") << "A was never sent; XON and XOFF are the line's, not the program's";
  EXPECT_EQ(peek16(RSMODE), 0x4E07);

  scc_serial_receive(m->scc, reinterpret_cast<const u8*>("abc"), 3);
  for (int frame = 0; frame < 6; ++frame) machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(peek16(RSBUFCNT), 3) << "the receive interrupt fills the buffer with no call made";
  EXPECT_EQ(peek16(peek32(RSBUFRED)), 'a') << "next to be read";
}

// The mode word's fields as the controller's registers take them.
TEST_F(IocsSerial, TheModeWordProgramsTheLine) {
  check({{"_SET232C: 600 baud, 7 bits, even parity, 2 stop bits", 0x30, {{D1, 0xE803}}, {{D0, 0x4E07}}}});
  const SccChannel& a = m->scc->channel[SCC_CHANNEL_A];
  EXPECT_EQ(a.wr[12] | a.wr[13] << 8, 258) << "5 MHz / (2 x 16 x 600) - 2";
  EXPECT_EQ(a.wr[4], 0x40 | 0x0C | 0x03) << "x16 clock, 2 stop bits, even parity";
  EXPECT_EQ(a.wr[3] & 0xC1, 0x41) << "7 bits received, receiver on";
  EXPECT_EQ(a.wr[5] & 0x68, 0x28) << "7 bits sent, transmitter on";
  EXPECT_NEAR(scc_char_time(m->scc, true), 11.0 / 600, 0.0005) << "start, 7 data, parity and 2 stop bits at 600 baud";
}

}  // namespace
