// The I/O controller, the system port and the PPI through the bus.

#include <gtest/gtest.h>

#include "machine_fixture.h"

namespace {

// Writes device registers at their bus addresses, then checks both what the bus reads back and the
// state the write left behind. The two can differ, because some ports drop bits on a write or
// force bits on a read. The contrast ramp needs machine_run_frame to move emulated time on; the
// port, PPI and interrupt request effects are checked straight after the call.
TEST_F(MachineTest, ContrastStepsTowardsItsTargetEvery25Milliseconds) {
  m->video->contrast = 0;
  bus_write8(m->bus, 0xE8E001, 0x0F);
  EXPECT_EQ(bus_read8(m->bus, 0xE8E001), 0xFF);
  EXPECT_EQ(m->video->contrast, 0u);
  std::vector<u32> seen;
  // Fifteen steps cover the swing from 0 to 15; the sixteenth run gives a step past the target the
  // chance to show.
  for (int i = 0; i < 16; ++i) {
    machine_run_frame(m, 0.025);
    seen.push_back(m->video->contrast);
  }
  EXPECT_EQ(seen.front(), 1u);
  EXPECT_EQ(seen[14], 15u) << "a full swing takes 375 ms";
  EXPECT_EQ(m->sysport->contrast_event->due, SCHED_NEVER) << "the event disarms itself at the target";
  bus_write8(m->bus, 0xE8E001, 0x0E);
  machine_run_frame(m, 0.025);
  EXPECT_EQ(m->video->contrast, 14u);
}

TEST_F(MachineTest, SystemPortBytes) {
  struct Case {
    u32 address;
    u8 write;
    u8 read;
  };
  // The cases share one machine and run in order. Writing both 0xFF and 0x00 tells stored bits
  // from fixed ones: 0xE8E005 reads 0xFF, then 0xE0, so its low five bits follow the write and the
  // top three read 1.
  const Case cases[] = {
      {0xE8E003, 0xFF, 0xF7},  // 3D scope keeps 0x0B, reads bits 0-1
      {0xE8E005, 0xFF, 0xFF},  // image unit
      {0xE8E005, 0x00, 0xE0},
      {0xE8E007, 0xFF, 0xFF},  // control keeps 0x0E
      {0xE8E007, 0x00, 0xF9},
      {0xE8E009, 0xFF, 0x00},
      {0xE8E00D, 0x31, 0x31},
      {0xE8E00F, 0xFF, 0xFF},
      {0xE8E00F, 0x00, 0xF0},
      {0xE8E000, 0xFF, 0x00},  // even addresses read 0
      {0xE8F001, 0x05, 0xF5},  // the port repeats through its page
  };
  for (const Case& c : cases) {
    bus_write8(m->bus, c.address, c.write);
    EXPECT_EQ(bus_read8(m->bus, c.address), c.read) << std::hex << c.address << " <- " << int(c.write);
  }
}

TEST_F(MachineTest, ClockReportDependsOnTheCpuClock) {
  for (u32 hz : CPU_CLOCKS) {
    machine_set_cpu_clock(m, hz);
    EXPECT_EQ(bus_read8(m->bus, 0xE8E00B), hz < 16000000 ? 0xFF : 0xFE) << hz;
  }
}

TEST_F(MachineTest, HrlChangeAsksForATimingRecompute) {
  m->crtc->timing.timing_changed = 0;
  bus_write8(m->bus, 0xE8E007, 0x0C);
  EXPECT_EQ(m->crtc->timing.timing_changed, 0u);
  // 0x0C and 0x0E differ in bit 1 alone, so that bit is what raises the flag.
  bus_write8(m->bus, 0xE8E007, 0x0E);
  EXPECT_EQ(m->crtc->timing.timing_changed, 1u);
}

TEST_F(MachineTest, PpiPortsAndBitSetReset) {
  m->ppi->joystick[0] = 0x9F;
  m->ppi->joystick[1] = 0xF0;
  EXPECT_EQ(bus_read8(m->bus, 0xE9A001), 0x9F);
  EXPECT_EQ(bus_read8(m->bus, 0xE9A003), 0xF0);
  EXPECT_EQ(bus_read8(m->bus, 0xE9A007), 0xFF);
  bus_write8(m->bus, 0xE9A001, 0x00);
  EXPECT_EQ(m->ppi->joystick[0], 0x9F) << "port A is input only";
  bus_write8(m->bus, 0xE9A005, 0x00);
  EXPECT_EQ(m->adpcm->gain_left, 1.0f);
  EXPECT_EQ(m->adpcm->gain_right, 1.0f);
  // With bit 7 clear, a control byte carries the bit number in bits 1-3 and the new value in bit
  // 0: 0x03 is bit 1 to 1, 0x0B is bit 5 to 1.
  bus_write8(m->bus, 0xE9A007, 0x03);  // set bit 1: left output off
  EXPECT_EQ(bus_read8(m->bus, 0xE9A005), 0x02);
  EXPECT_EQ(m->adpcm->gain_left, 0.0f);
  EXPECT_EQ(m->adpcm->gain_right, 1.0f);
  bus_write8(m->bus, 0xE9A007, 0x02);  // clear bit 1
  EXPECT_EQ(bus_read8(m->bus, 0xE9A005), 0x00);
  EXPECT_EQ(m->adpcm->gain_left, 1.0f);
  bus_write8(m->bus, 0xE9A007, 0x0B);  // set bit 5: stored only
  EXPECT_EQ(bus_read8(m->bus, 0xE9A005), 0x20);
  bus_write8(m->bus, 0xE9A005, 0x0C);
  EXPECT_EQ(m->adpcm->divider_index, 3u);
  bus_write8(m->bus, 0xE9A007, 0x80);  // mode set changes no bit
  EXPECT_EQ(bus_read8(m->bus, 0xE9A005), 0x0C);
  EXPECT_EQ(m->ppi->control, 0x80u);
}

TEST_F(MachineTest, IocRequestsWaitForTheirEnableAndAcknowledgeInPriorityOrder) {
  // The low two bits are dropped, 0x43 becoming 0x40, because the acknowledge adds the source
  // there: 0 for IOC_FDC, 2 for IOC_HDD.
  bus_write8(m->bus, 0xE9C003, 0x43);
  EXPECT_EQ(m->ioc->vector, 0x40u);
  EXPECT_EQ(bus_read8(m->bus, 0xE9C003), 0xFF) << "the vector cannot be read back";
  ioc_request(m->ioc, IOC_HDD);
  ioc_set_line(m->ioc, IOC_FDC, true);
  EXPECT_EQ(bus_read8(m->bus, 0xE9C001), 0x90) << "requests show while disabled";
  EXPECT_EQ(ioc_acknowledge(m->ioc), -1) << "nothing is enabled";
  bus_write8(m->bus, 0xE9C001, 0x0C);
  EXPECT_EQ(bus_read8(m->bus, 0xE9C001), 0x9C);
  EXPECT_EQ(ioc_acknowledge(m->ioc), 0x40);
  EXPECT_EQ(ioc_acknowledge(m->ioc), 0x40) << "the floppy controller's request follows its line";
  ioc_set_line(m->ioc, IOC_FDC, false);
  // Unlike the line-driven request, this one is used up by its acknowledge, so the next answer is
  // -1.
  EXPECT_EQ(ioc_acknowledge(m->ioc), 0x42);
  EXPECT_EQ(ioc_acknowledge(m->ioc), -1);
  EXPECT_EQ(bus_read8(m->bus, 0xE9C001), 0x0C);
  ioc_request(m->ioc, IOC_FDD);
  EXPECT_EQ(bus_read8(m->bus, 0xE9C001), 0x4C);
  machine_reset(m);
  EXPECT_EQ(m->ioc->irq_bits, 0u);
  EXPECT_EQ(m->ioc->vector, 0x40u) << "the vector survives a reset";
}

}  // namespace
