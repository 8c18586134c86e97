// Save states on the open boot ROM booting our test disk: a state saved at any moment and loaded
// into a fresh machine, or back into the same one, continues exactly as the machine it came from.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "core/dmac.h"
#include "state_support.h"

namespace {

constexpr u32 PPI_PORT_C = 0xE9A005;
constexpr u32 ADPCM_COMMAND = 0xE92001;
constexpr u32 ADPCM_DATA = 0xE92003;
constexpr u32 DMAC_CH3 = 0xE840C0;
constexpr u32 OPM_ADDRESS = 0xE90001;
constexpr u32 OPM_DATA = 0xE90003;
constexpr u32 ADPCM_STREAM = 0x100000;
constexpr u16 ADPCM_BYTES = 0x6000;
constexpr int CONTINUED = 20;
// Sub-frame steps while looking for a moment to save at, and how many of them at most.
constexpr f64 STEP = 1e-4;
constexpr int MAX_STEPS = 60000;

// A byte that left the machine through the MIDI board or the serial port, with its time.
enum Port : u32 { MIDI_PORT, SERIAL_PORT };
struct Sent {
  Port port;
  u32 kind;
  u8 byte;
  f64 time;
  bool operator==(const Sent&) const = default;
};
using SentLog = std::vector<Sent>;

void PrintTo(const Sent& s, std::ostream* out) {
  *out << "{port " << s.port << ", kind " << s.kind << ", byte " << int(s.byte) << ", at " << s.time << "}";
}

void log_midi(void* user, u32 kind, u8 byte, f64 time) {
  static_cast<SentLog*>(user)->push_back({MIDI_PORT, kind, byte, time});
}
void log_serial(void* user, u8 byte, f64 time) { static_cast<SentLog*>(user)->push_back({SERIAL_PORT, 0, byte, time}); }

struct OpenRomState : OpenRomMachines {
  std::map<const Machine*, SentLog> sent;

  // With a MIDI output and a serial peer that log what the machine sends.
  Machine* machine(bool with_disk = true) {
    Machine* m = open_rom_machine(with_disk);
    if (!m) return nullptr;
    machine_set_midi_output(m, log_midi, &sent[m]);
    m->scc->serial_out = log_serial;
    m->scc->serial_user = &sent[m];
    return m;
  }

  // Runs in small steps until `reached` holds between two of them; every rendered sound frame is
  // taken at once, as the host takes a frame's sound after it.
  static bool step_until(Machine* m, const std::function<bool(Machine*)>& reached, f64 step) {
    std::vector<StereoFrame16> out(MIXER_RING);
    for (int i = 0; i < MAX_STEPS; ++i) {
      if (reached(m)) return true;
      machine_run_frame(m, step);
      mixer_pull(m->mixer, i32(m->mixer->ring_fill), out.data());
    }
    return false;
  }

  static void w8(Machine* m, u32 a, u8 v) { bus_write8(m->bus, a, v); }
  static u32 interrupt_mask(Machine* m) { return cpu_context(m->cpu).int_mask >> 8; }
};

// Where a state is saved: how the machine is brought there and when it has arrived.
struct SavePoint {
  const char* what;
  std::function<void(Machine*)> prepare;
  std::function<bool(Machine*)> reached;
  f64 step = STEP;
  // The booted test disk runs with interrupts masked; the boot ROM's own loop takes them.
  bool disk = true;
};

void no_preparation(Machine*) {}

// The test disk drew its picture and wrote its sector back.
bool booted(Machine* m) { return m->video->palette[1] != 0 && m->fdd->drive[0].modified; }

void start_adpcm_through_dma(Machine* m) {
  for (u32 i = 0; i < ADPCM_BYTES; ++i) bus_write8(m->bus, ADPCM_STREAM + i, u8(i * 37 + (i >> 5)));
  auto w8 = [m](u32 a, u8 v) { bus_write8(m->bus, a, v); };
  w8(PPI_PORT_C, 2 << 2);
  w8(DMAC_CH3 + DMAC_CSR, 0xFF);
  w8(DMAC_CH3 + DMAC_DCR, 0x80);
  w8(DMAC_CH3 + DMAC_OCR, 0x32);
  w8(DMAC_CH3 + DMAC_SCR, 0x04);
  bus_write32(m->bus, DMAC_CH3 + DMAC_MAR, ADPCM_STREAM);
  bus_write32(m->bus, DMAC_CH3 + DMAC_DAR, ADPCM_DATA);
  bus_write16(m->bus, DMAC_CH3 + DMAC_MTC, ADPCM_BYTES);
  w8(DMAC_CH3 + DMAC_CCR, DMAC_STR);
  w8(ADPCM_COMMAND, 0x02);
}

void start_opm_timers(Machine* m) {
  auto reg = [m](u8 r, u8 v) {
    bus_write8(m->bus, OPM_ADDRESS, r);
    bus_write8(m->bus, OPM_DATA, v);
  };
  reg(0x10, 0xF0);
  reg(0x11, 0x01);
  reg(0x12, 0xC0);
  reg(0x14, 0x03);
}

constexpr u32 MIDI_REGISTER = 0xEAFA01;
constexpr u32 SCC_A_COMMAND = 0xE98005;
constexpr u32 SCC_A_DATA = 0xE98007;
constexpr u32 RTC_MODE = 0xE8A01B;
constexpr u32 SASI_DATA = 0xE96001;
constexpr u32 SASI_COMMAND = 0xE96003;
constexpr u32 SASI_SELECT = 0xE96007;
constexpr u32 FDC_DATA = 0xE94003;
constexpr u8 MIDI_NOTES[] = {0x90, 0x3C, 0x7F, 0x40, 0x7F, 0x43, 0x7F, 0x80, 0x3C, 0x00, 0x40, 0x00};

// With the boot over and the processor stopped, every device that keeps a state of its own is
// left in the middle of its work: MIDI bytes in the FIFO and its general timer running, a
// character on the serial line, the clock's second bank selected, a hard-disk selection that no
// disk answers and a floppy seek waiting for its sense.
void start_every_device(Machine* m) {
  auto w8 = [m](u32 a, u8 v) { bus_write8(m->bus, a, v); };
  auto midi = [&](u8 group, u32 reg, u8 v) {
    w8(MIDI_REGISTER + 2, group);
    w8(MIDI_REGISTER + 2 * reg, v);
  };
  EXPECT_TRUE(OpenRomState::step_until(m, booted, STEP));
  run_frames(m, 5);
  midi(8, 4, 0x40);
  midi(0, 6, u8(MIDI_IRQ_GENERAL_TIMER));
  midi(5, 5, 0x01);
  for (u8 b : MIDI_NOTES) midi(5, 6, b);
  const u8 serial[][2] = {{4, 0x44}, {12, 0x0E}, {13, 0x00}, {3, 0xC1}, {5, 0x68}};
  for (const auto& r : serial) {
    w8(SCC_A_COMMAND, r[0]);
    w8(SCC_A_COMMAND, r[1]);
  }
  w8(SCC_A_DATA, 0x55);
  w8(SCC_A_DATA, 0xAA);
  w8(RTC_MODE, 0x09);
  w8(SASI_SELECT, 0x02);
  w8(SASI_COMMAND, 0);
  for (u8 b : {SASI_READ, u8(0x20), u8(0), u8(3), u8(2), u8(0)}) w8(SASI_DATA, b);
  for (int i = 0; i < 3; ++i) bus_read8(m->bus, SASI_DATA);
  for (u8 b : {u8(FDC_SEEK), u8(0), u8(12)}) w8(FDC_DATA, b);
}

bool mfp_timer_armed(Machine* m) {
  for (SchedEvent* ev : m->mfp->timer_events)
    if (ev->due != SCHED_NEVER) return true;
  return false;
}

const SavePoint POINTS[] = {
    {"after the boot drew its picture", no_preparation, booted},
    {"during a floppy transfer", no_preparation,
     [](Machine* m) { return (m->dmac->channel[0].reg[DMAC_CSR] & DMAC_ACT) && m->fdc->data_count != 0; }},
    // Steps shorter than the interrupt exception stop the processor right at the handler.
    {"inside an interrupt handler", no_preparation, [](Machine* m) { return OpenRomState::interrupt_mask(m) == 6; },
     1e-6, false},
    {"during ADPCM playback through DMA", start_adpcm_through_dma,
     [](Machine* m) { return m->dmac->channel[3].mtc < ADPCM_BYTES - 64 && !(m->adpcm->status & 0x80); }},
    {"with an MFP timer and both OPM timers running", start_opm_timers,
     [](Machine* m) { return m->opm->timer_a->due != SCHED_NEVER && m->opm->timer_b->due != SCHED_NEVER && mfp_timer_armed(m); }},
    {"with every device in the middle of its work", start_every_device,
     [](Machine* m) { return m->midi->tx_event->due != SCHED_NEVER && m->scc->tx.sending && m->fdc->seek_ended; }},
};

struct StateAtPoint : OpenRomState, ::testing::WithParamInterface<SavePoint> {};

TEST_P(StateAtPoint, ContinuesAsTheOriginalInAFreshMachineAndInTheSameOne) {
  const SavePoint& p = GetParam();
  Machine* original = machine(p.disk);
  ASSERT_NE(original, nullptr);
  run_frames(original, 10);
  p.prepare(original);
  ASSERT_TRUE(step_until(original, p.reached, p.step)) << p.what << " never came";
  const std::vector<u8> saved = machine_state_bytes(original);
  sent[original].clear();
  const RunRecord expected = run_frames(original, CONTINUED);
  const SentLog expected_sent = sent[original];

  Machine* fresh = machine(false);
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(machine_load_bytes(fresh, saved));
  EXPECT_EQ(first_difference(machine_state_bytes(fresh), saved), "") << "the loaded machine saves the same state";
  sent[fresh].clear();
  const RunRecord loaded = run_frames(fresh, CONTINUED);
  EXPECT_EQ(loaded.pictures, expected.pictures) << p.what;
  EXPECT_EQ(loaded.sound, expected.sound) << p.what;
  EXPECT_EQ(sent[fresh], expected_sent) << p.what << ": a load keeps the host's MIDI output and serial peer";

  ASSERT_TRUE(machine_load_bytes(original, saved));
  sent[original].clear();
  const RunRecord again = run_frames(original, CONTINUED);
  EXPECT_EQ(again.pictures, expected.pictures) << p.what;
  EXPECT_EQ(again.sound, expected.sound) << p.what;
  EXPECT_EQ(sent[original], expected_sent) << p.what;
}

INSTANTIATE_TEST_SUITE_P(Moments, StateAtPoint, ::testing::ValuesIn(POINTS),
                         case_name<SavePoint>);

TEST_F(OpenRomState, TwoMachinesSideBySideShowWhatEachShowsAlone) {
  Machine* booting = machine(true);
  Machine* waiting = machine(false);
  ASSERT_TRUE(booting && waiting);
  RunRecord both[2];
  for (int f = 0; f < 90; ++f) {
    Machine* pair[2] = {booting, waiting};
    for (int n = 0; n < 2; ++n) {
      const RunRecord one = run_frames(pair[n], 1);
      both[n].pictures.push_back(one.pictures[0]);
      Fnv sound{both[n].sound};
      sound.add(&one.sound, sizeof one.sound);
      both[n].sound = sound.h;
    }
  }
  const bool disks[2] = {true, false};
  for (int n = 0; n < 2; ++n) {
    Machine* alone = machine(disks[n]);
    RunRecord r;
    for (int f = 0; f < 90; ++f) {
      const RunRecord one = run_frames(alone, 1);
      r.pictures.push_back(one.pictures[0]);
      Fnv sound{r.sound};
      sound.add(&one.sound, sizeof one.sound);
      r.sound = sound.h;
    }
    EXPECT_EQ(r.pictures, both[n].pictures) << "machine " << n;
    EXPECT_EQ(r.sound, both[n].sound) << "machine " << n;
  }
  EXPECT_NE(both[0].pictures.back(), both[1].pictures.back()) << "the two machines show different pictures";
}

}  // namespace
