/*
 * Checks the whole board as it is wired at creation, after its two kinds of reset and over single
 * host frames. Most tests take a fresh Machine from the fixture, change its devices' fields
 * directly, call one entry point and read the result back from the fields or over the bus. The
 * fixture's program is a STOP, so the processor itself changes no device during a frame.
 * machine_reset_board restores the board's start values, while machine_reset leaves memory, host
 * input and the chosen clock as they were.
 */
#include "core/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_fixture.h"

namespace {

// Takes the tag's most significant byte first, so 0x5343544D gives "SCTM". The list of four chars
// makes the string four long whatever the bytes are.
std::string tag_name(u32 tag) {
  return {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

// Either image missing makes creation return null. Destroying null has to work because gtest runs
// TearDown even when SetUp failed and left m null.
TEST(MachineCreate, MissingRomImagesFailCleanly) {
  std::vector<u8> ipl = make_ipl(), cgrom = make_cgrom();
  EXPECT_EQ(machine_create(nullptr, cgrom.data()), nullptr);
  EXPECT_EQ(machine_create(ipl.data(), nullptr), nullptr);
  machine_destroy(nullptr);
}

// The expected values are make_ipl's default stack pointer and program counter, stored in the
// image at 0xFF0000 and read here from RAM at 0 and 4.
TEST_F(MachineTest, ResetVectorsAreCopiedIntoRam) {
  EXPECT_EQ(bus_read32(m->bus, 0), 0x00002000u);
  EXPECT_EQ(bus_read32(m->bus, 4), 0x00FF0100u);
}

TEST_F(MachineTest, CreationDefaults) {
  EXPECT_EQ(m->cpu->clock_hz, 16666667u);
  EXPECT_EQ(m->cpu->clock_hz, 16666667u);
  EXPECT_EQ(m->ram_size, 0x200000u);
  EXPECT_EQ(m->sample_rate, 48000u);
  EXPECT_EQ(m->video->max_width, 768);
  EXPECT_EQ(m->video->max_height, 512);
  EXPECT_EQ(m->cpu->irq->latency[6], 5e-7);
  EXPECT_EQ(m->cpu->irq->latency[1], 0.0);
  EXPECT_EQ(m->sched->cpu_tag, fourcc("CPU1"));
  EXPECT_EQ(m->fdc->selected_drive, -1);
  EXPECT_EQ(m->frame->alloc_width, 768);
  // The stride is in bytes: 768 pixels of 4 bytes make 3072.
  EXPECT_EQ(m->frame->stride, 3072u);
  EXPECT_EQ(m->mixer->channel_count, 2u);
  EXPECT_EQ(m->mixer->user[0], m->opm) << "the OPM is mixer channel 0";
  EXPECT_EQ(m->mixer->user[1], m->adpcm);
}

TEST_F(MachineTest, DefaultSramHeaderCarriesTheSignatureAndMemorySize) {
  const u8 signature[] = {0x82, 'w', '6', '8', '0', '0', '0', 'W'};
  EXPECT_EQ(std::vector<u8>(m->sram, m->sram + 8), std::vector<u8>(signature, signature + 8));
  // The size is stored high byte first, so bytes 8 to 11 hold 00 20 00 00 for 2 MB.
  EXPECT_EQ(u32(m->sram[8]) << 24 | u32(m->sram[9]) << 16 | u32(m->sram[10]) << 8 | m->sram[11], 0x200000u);
  EXPECT_EQ(m->sram[0x6F], 0x56);
  EXPECT_EQ(m->sram[0x70], 0x0F);
  for (u32 i = 0x80; i < SRAM_SIZE; ++i) ASSERT_EQ(m->sram[i], 0) << i;
}

TEST_F(MachineTest, EventListHoldsEveryEventInCreationOrder) {
  // Creation order, except that the board reset disarms the SCC's two line events and the nine
  // interrupt events, which moves them to the tail.
  const char* expected[] = {"SCTM", "OTA0", "OTB0", "XARQ", "STM1", "STM2", "STM3", "CTTM", "KBTM",
                            "MTM0", "MTM1", "MTM2", "MTM3", "RTCS", "SCMS", "SCTX", "SCRX", "MDT0",
                            "MDT1", "MDT2", "#I1A", "#I1B", "#I1C", "#I1D", "#I1E", "#I1F", "#I1G", "#I1H",
                            "#I1I"};
  std::vector<std::string> armed, disarmed;
  // Walking from the head and appending keeps the list's order within both groups, so they can be
  // compared apart.
  for (SchedEvent* ev = m->sched->head; ev; ev = ev->next)
    (ev->due == SCHED_NEVER ? disarmed : armed).push_back(tag_name(ev->tag));
  ASSERT_EQ(armed.size() + disarmed.size(), 29u);
  // Events the board reset arms move ahead; the rest keep their creation order.
  std::vector<std::string> expected_disarmed;
  // Takes the armed tags out of the expected order, so the test need not name the events that a
  // reset arms.
  for (const char* t : expected)
    if (std::find(armed.begin(), armed.end(), t) == armed.end()) expected_disarmed.push_back(t);
  EXPECT_EQ(disarmed, expected_disarmed);
  EXPECT_NE(std::find(armed.begin(), armed.end(), "SCTM"), armed.end()) << "the SCC tick starts armed";
}

// The fields are spoilt first, so that values left over from creation cannot pass for the work of
// the reset.
TEST_F(MachineTest, BoardResetRestoresCrtcRegistersAndTheSpriteArea) {
  m->video->crtc_regs[0] = 0x12;
  // Sprite memory keeps the two bytes of a 16-bit word swapped, hence the ^ 1: bus address
  // 0xEB0400 is byte 0x0401 of the array.
  m->video->sprite_mem[0x0400 ^ 1] = 0;
  m->video->sprite_mem[0x0808 ^ 1] = 0x55;
  m->sysport->latch[4] = 0x0E;
  m->ppi->port_c = 0;
  machine_reset_board(m);
  const u16 expected[24] = {0x89, 0x0E, 0x1C, 0x7C, 0x237, 5, 0x28, 0x228, 0x1B, 0, 0, 0,
                            0,    0,    0,    0,    0,     0, 0,    0,     0x16, 0, 0, 0};
  for (u32 n = 0; n < 24; ++n) EXPECT_EQ(crtc_reg(m->video, n), expected[n]) << "R" << n;
  // These reads sit on the edges of the filled ranges: 0xFF at 0x400 and 0x7FF, 0 at 0x808 and
  // 0x811, and 0xFF again from 0x812.
  EXPECT_EQ(bus_read8(m->bus, 0xEB0400), 0xFF);
  EXPECT_EQ(bus_read8(m->bus, 0xEB07FF), 0xFF);
  EXPECT_EQ(bus_read8(m->bus, 0xEB0808), 0x00);
  EXPECT_EQ(bus_read8(m->bus, 0xEB0811), 0x00);
  EXPECT_EQ(bus_read8(m->bus, 0xEB0812), 0xFF);
  EXPECT_EQ(bus_read8(m->bus, 0xEB0FFF), 0xFF);
  EXPECT_EQ(m->sysport->latch[4], 0);
  EXPECT_EQ(m->ppi->port_c, 0x0Bu);
  EXPECT_EQ(m->adpcm->gain_left, 0.0f) << "port C 0x0B switches both ADPCM outputs off";
  EXPECT_EQ(m->adpcm->gain_right, 0.0f);
  EXPECT_EQ(m->adpcm->divider_index, 2u);
  for (SchedEvent* ev : m->cpu->irq->events) EXPECT_EQ(ev->due, SCHED_NEVER);
}

TEST_F(MachineTest, ResetLineLeavesMemoryAndHostStateAlone) {
  m->ram[100] = 0x5A;
  m->sram[200] = 0xA5;
  m->mouse->dx = 12;
  m->ppi->joystick[0] = 0x9F;
  m->keyboard->host[1] = 0x80;
  // A clock other than the default, so that a reset which put 16666667 back would show.
  machine_set_cpu_clock(m, 24000000);
  machine_reset(m);
  EXPECT_EQ(m->ram[100], 0x5A);
  EXPECT_EQ(m->sram[200], 0xA5);
  EXPECT_EQ(m->mouse->dx, 12);
  EXPECT_EQ(m->ppi->joystick[0], 0x9F);
  EXPECT_EQ(m->keyboard->host[1], 0x80u);
  EXPECT_EQ(m->cpu->clock_hz, 24000000u);
}

TEST_F(MachineTest, ClockChangeReachesTheCpuAndTheCrtc) {
  // Cleared first, so that a flag seen afterwards comes from the clock change.
  m->crtc->timing.timing_changed = 0;
  machine_set_cpu_clock(m, 10000000);
  EXPECT_EQ(m->cpu->clock_hz, 10000000u);
  EXPECT_EQ(m->crtc->timing.timing_changed, 1u);
}

struct Counted {
  i32 frames = 0;
};

// A 60th of a second at 48000 Hz is 800 frames, and 99 percent of that is 792. With a budget of -5
// carried in, the next frame renders 792 - 5 = 787.
TEST_F(MachineTest, FrameRendersAtMostNinetyNinePercentOfItsSound) {
  Counted counted;
  m->sched->stream_user = &counted;
  m->sched->stream_render = [](void* u, i32 n) { static_cast<Counted*>(u)->frames += n; };
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(counted.frames, 792);
  EXPECT_EQ(m->sched->stream_budget, 0);
  // A budget overdrawn by the host's pull is paid back from the next frame.
  m->sched->stream_budget = -5;
  counted.frames = 0;
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(counted.frames, 787);
}

TEST_F(MachineTest, RunFrameReturnsTheFramesCyclesAndClearsTheCount) {
  // A stale count: had the frame added to it, the result would be 5 or more.
  m->frame->delivered = 5;
  u32 cycles = machine_run_frame(m, 1.0 / 60);
  // A 60th of a second is about 277778 cycles at the default clock.
  EXPECT_NEAR(cycles, 16666667 / 60.0, 64);
  EXPECT_EQ(m->cpu->frame_cycles, 0u);
  EXPECT_LE(m->frame->delivered, 1) << "counted afresh in every host frame; at 55 Hz one picture at most";
}

TEST_F(MachineTest, InterruptAcknowledgeAsksTheRightDevice) {
  EXPECT_EQ(machine_irq_ack(m, 2), machine_irq_ack(m, 4)) << "both MIDI levels answer alike";
  EXPECT_EQ(machine_irq_ack(m, 7), -1);
  EXPECT_EQ(machine_irq_ack(m, 0), -1);
  EXPECT_EQ(machine_irq_ack(m, 1), -1) << "nothing pending on the I/O controller";
  // With both bits set the controller answers with the 0x40 of its vector register instead of -1.
  m->ioc->vector = 0x40;
  m->ioc->irq_bits = 0x04 | 0x40;
  EXPECT_EQ(machine_irq_ack(m, 1), 0x40);
}

// Movement outside -128 to 127 is clamped and flagged next to the button bits: 0x10 and 0x20 for x
// too high and too low, 0x40 and 0x80 for y. So dy = 300 with buttons 3 gives y = 127 and status
// 0x43.
TEST_F(MachineTest, MousePacketClampsAndFlagsOverflow) {
  struct Case {
    i32 dx, dy;
    u32 buttons;
    i8 x, y;
    u8 status;
  };
  const Case cases[] = {
      {5, -7, 1, 5, -7, 0x01},
      {127, -128, 2, 127, -128, 0x02},
      {128, 0, 0, 127, 0, 0x10},
      {-129, 0, 0, -128, 0, 0x20},
      {0, 300, 3, 0, 127, 0x43},
      {-65535, -65535, 0, -128, -128, 0xA0},
  };
  for (const Case& c : cases) {
    m->mouse->dx = c.dx;
    m->mouse->dy = c.dy;
    m->mouse->buttons = c.buttons;
    // Start values that no case expects, so an output left unwritten fails.
    i8 x = 1, y = 1;
    u8 st = 0xEE;
    EXPECT_EQ(mouse_data(m->mouse, &x, &y, &st), 0);
    EXPECT_EQ(x, c.x) << c.dx;
    EXPECT_EQ(y, c.y) << c.dy;
    EXPECT_EQ(st, c.status) << c.dx << "," << c.dy;
    // The packet uses up the whole movement: what the clamp cut off, 173 of the 300, is not kept
    // for the next one.
    EXPECT_EQ(m->mouse->dx, 0);
    EXPECT_EQ(m->mouse->dy, 0);
  }
}

// Bit 1 set selects the 4 MHz ADPCM clock, and bit 0 set forces the drives ready.
TEST_F(MachineTest, OpmControlOutputsSelectTheAdpcmClockAndForceReady) {
  machine_opm_ct(m, 2);
  EXPECT_EQ(m->adpcm->clock, 4000000u);
  EXPECT_EQ(m->fdc->force_ready, 0u);
  machine_opm_ct(m, 1);
  EXPECT_EQ(m->adpcm->clock, 8000000u);
  EXPECT_EQ(m->fdc->force_ready, 1u);
}

// The controller passes the user value stored beside a callback to it, so the two must belong to
// the same device. Channel 2 has no device here, and its callback answers 0.
TEST_F(MachineTest, DmaRequestsAreWiredToTheirDevices) {
  EXPECT_EQ(m->dmac->request[0], fdc_dma_request);
  EXPECT_EQ(m->dmac->request_user[0], m->fdc);
  EXPECT_EQ(m->dmac->request[1], sasi_dma_request);
  EXPECT_EQ(m->dmac->request_user[1], m->sasi);
  EXPECT_EQ(m->dmac->request[3], adpcm_dma_ready);
  EXPECT_EQ(m->dmac->request_user[3], m->adpcm);
  EXPECT_EQ(m->dmac->request[2](m->dmac->request_user[2], 2), 0);
  EXPECT_EQ(m->adpcm->request, machine_adpcm_dreq);
  EXPECT_EQ(m->scc->mouse_data, mouse_data);
}

}  // namespace
