// State files as the host writes and reads them: a refused file gets its message and leaves the
// machine exactly as it was; saving never leaves a damaged file behind.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "host/save_state.h"
#include "state_support.h"
#include "tests/core/machine_fixture.h"
#include "tests/host/fake_platform.h"
#include "tests/host/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a machine that has run for three frames with a patterned plain floppy in drive
// 0.
struct StateFile : MachineTest {
  std::vector<u8> disk = std::vector<u8>(FDD_PLAIN_SIZE);

  void SetUp() override {
    MachineTest::SetUp();
    // i * 5 alone repeats every 256 bytes; the added term makes neighbouring blocks of 1024 bytes
    // differ, so misplaced data is noticed.
    for (size_t i = 0; i < disk.size(); ++i) disk[i] = u8(i * 5 + (i >> 10));
    ASSERT_EQ(fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0), FDD_INSERTED);
    run_frames(m, 3);
  }
};

// One way to spoil a good state file, and what the loader must answer.
struct Spoiled {
  const char* what;
  // Changes either the chunks or the raw bytes, not both: the test joins the chunks again only
  // when the bytes were left alone.
  std::function<void(std::vector<Chunk>&, std::vector<u8>&)> spoil;
  StateResult result;
  std::string message;
};

// The message for a fault that can be pinned on one chunk, given as device/field.
std::string damaged(const std::string& chunk) { return std::string(TEXT_STATE_DAMAGED) + "\n(" + chunk + ")"; }

// Overwrites the first four bytes in place, so the payload must already have at least that many.
void put_u32(std::vector<u8>& payload, u32 v) { std::memcpy(payload.data(), &v, 4); }

// A fault within one chunk must be reported with that chunk's name. A file cut short or flooded
// with chunks has no single one to blame and gets the plain message.
const Spoiled SPOILED[] = {
    {"a damaged identifier", [](auto& c, auto&) { find_chunk(c, "WINM", "STID")->payload[3] ^= 0x20; },
     StateResult::wrong_id, TEXT_STATE_WRONG_ID},
    {"no identifier", [](auto& c, auto&) { find_chunk(c, "WINM", "STID")->field = "STIX"; }, StateResult::wrong_id,
     TEXT_STATE_WRONG_ID},
    {"a later version", [](auto& c, auto&) { put_u32(find_chunk(c, "WINM", "SVER")->payload, STATE_VERSION + 1); },
     StateResult::wrong_version, TEXT_STATE_WRONG_VERSION},
    {"version 0", [](auto& c, auto&) { put_u32(find_chunk(c, "WINM", "SVER")->payload, 0); },
     StateResult::wrong_version, TEXT_STATE_WRONG_VERSION},
    {"a file cut short", [](auto&, auto& bytes) { bytes.resize(bytes.size() - 1000); }, StateResult::damaged,
     TEXT_STATE_DAMAGED},
    {"a chunk of the wrong size", [](auto& c, auto&) { find_chunk(c, "XMFP", "REGS")->payload.pop_back(); },
     StateResult::damaged, damaged("XMFP/REGS")},
    {"a missing program counter",
     [](auto& c, auto&) { c.erase(c.begin() + (find_chunk(c, "CPU1", "PC__") - c.data())); }, StateResult::damaged,
     damaged("CPU1/PC__")},
    {"version 2 chunks in a file that says version 1",
     [](auto& c, auto&) { put_u32(find_chunk(c, "WINM", "SVER")->payload, 1); }, StateResult::damaged,
     damaged("#I1I/$IDX")},  // the SCC's mouse event, new in version 2, leaves one event too many
    // 64 MB of them once took seconds, each look-up walking the file from its start.
    {"millions of empty chunks",
     [](auto&, auto& bytes) {
       // Taken before the resize, so the flood starts right behind the good state.
       const size_t at = bytes.size();
       constexpr size_t FLOOD = 4100000;
       bytes.resize(at + FLOOD * 12);
       // Eight tag bytes and a length of 0 form a complete header, so each of these is a
       // well-formed chunk without data.
       for (size_t i = 0; i < FLOOD; ++i) std::memcpy(&bytes[at + i * 12], "FLODFLOD\0\0\0\0", 12);
     },
     StateResult::damaged, TEXT_STATE_DAMAGED},
    {"a floppy image shorter than a plain image",
     [](auto& c, auto&) {
       // The image and its recorded size shrink together. They still agree, so only the check
       // against the size of a plain image can refuse the file.
       find_chunk(c, "XFDD", "D0IM")->payload.resize(FDD_PLAIN_SIZE - 1024);
       put_u32(find_chunk(c, "XFDD", "D0SZ")->payload, FDD_PLAIN_SIZE - 1024);
     },
     StateResult::damaged, damaged("XFDD/D0IM")},
    {"a floppy size its image chunk does not have",
     [](auto& c, auto&) { put_u32(find_chunk(c, "XFDD", "D0SZ")->payload, FDD_PLAIN_SIZE + 2); },
     StateResult::damaged, damaged("XFDD/D0IM")},
    {"an unknown floppy format", [](auto& c, auto&) { put_u32(find_chunk(c, "XFDD", "D0TP")->payload, 7); },
     StateResult::damaged, damaged("XFDD/D0TP")},
    {"a repeating event with period 0",
     [](auto& c, auto&) { std::memset(find_chunk(c, "STM3", "$PRD")->payload.data(), 0, 8); },
     StateResult::damaged, damaged("STM3/$PRD")},
    {"an event position outside the list", [](auto& c, auto&) { put_u32(find_chunk(c, "KBTM", "$IDX")->payload, 99); },
     StateResult::damaged, damaged("KBTM/$IDX")},
    {"an MFP timer event with another operand",
     [](auto& c, auto&) { put_u32(find_chunk(c, "MTM0", "$OP1")->payload, 40); }, StateResult::damaged,
     damaged("MTM0/$OP1")},
    {"a processor debt of a whole minute",
     [](auto& c, auto&) {
       const f64 minute = 60.0;
       std::memcpy(find_chunk(c, "TIMR", "@TD0")->payload.data(), &minute, 8);
     },
     StateResult::damaged, damaged("TIMR/@TD0")},
};

// Runs the refusal test once for each row of SPOILED, on a fresh fixture.
struct StateFileRefusal : StateFile, ::testing::WithParamInterface<Spoiled> {};

TEST_P(StateFileRefusal, NamesTheFaultAndChangesNothing) {
  const Spoiled& s = GetParam();
  StateDiskPaths saved_paths;
  saved_paths.drive[0] = "/disks/game.xdf";
  std::vector<u8> good = state_save_bytes(m, saved_paths);
  std::vector<Chunk> chunks = split_chunks(good);
  std::vector<u8> spoiled = join_chunks(chunks);
  // Splitting and joining must lose nothing; otherwise a refusal could come from the helpers and
  // not from the row's fault.
  ASSERT_EQ(spoiled, good);
  s.spoil(chunks, spoiled);
  // Unchanged bytes mean that the row edited the chunks, so the file is rebuilt from them.
  if (spoiled == good) spoiled = join_chunks(chunks);

  const u8 ram_mark = 0x5A;
  // Marked after saving, so the live machine differs from the good file. A refused load must keep
  // the mark and the good load must remove it.
  m->ram[0x1234 ^ 1] = ram_mark;
  const std::vector<u8> before = machine_state_bytes(m);
  StateDiskPaths paths;
  // Filled in beforehand, so that a refused load that clears or replaces the caller's paths is
  // noticed.
  paths.drive[1] = "/keep/this.dim";
  const StateOutcome r = state_load_bytes(m, spoiled, &paths);
  EXPECT_EQ(r.result, s.result) << s.what;
  EXPECT_EQ(state_message(r), s.message) << s.what;
  EXPECT_EQ(first_difference(machine_state_bytes(m), before), "") << s.what << ": the machine is unchanged";
  EXPECT_EQ(paths.drive[0], "") << s.what;
  EXPECT_EQ(paths.drive[1], "/keep/this.dim") << s.what;

  // The same machine has to accept a good file right after the refusal, which also shows that the
  // refusal left nothing half done.
  EXPECT_EQ(state_load_bytes(m, good, &paths).result, StateResult::done) << "the good file still loads";
  EXPECT_EQ(paths.drive[0], "/disks/game.xdf");
  EXPECT_EQ(m->ram[0x1234 ^ 1], 0) << "its memory came back";
}

INSTANTIATE_TEST_SUITE_P(Spoiled, StateFileRefusal, ::testing::ValuesIn(SPOILED),
                         case_name<Spoiled>);

TEST_F(StateFile, AChangedDiskIsWrittenBackBeforeALoadReplacesIt) {
  struct Written {
    // No drive has this number, so 9 means that the callback has not been called.
    u32 drive = 9;
    std::vector<u8> image;
  } written;
  // Saved before the disk changes, so the state holds the original image.
  const std::vector<u8> state = state_save_bytes(m, {});
  m->fdd->write_back = [](void* user, u32 drive, const u8* image, u32 size) {
    auto* w = static_cast<Written*>(user);
    w->drive = drive;
    // Copied because the load goes on to replace the image in the drive.
    w->image.assign(image, image + size);
  };
  m->fdd->write_back_user = &written;
  m->fdd->drive[0].image[5] ^= 0xFF;
  // The byte is changed behind the controller's back, so the flag that calls for a write-back is
  // set by hand.
  m->fdd->drive[0].modified = 1;
  std::vector<u8> spoiled = state;
  // One byte short is enough to make the file damaged.
  spoiled.pop_back();
  StateDiskPaths paths;
  ASSERT_EQ(state_load_bytes(m, spoiled, &paths).result, StateResult::damaged);
  EXPECT_EQ(written.drive, 9u) << "a refused file ejects nothing";
  ASSERT_EQ(state_load_bytes(m, state, &paths).result, StateResult::done);
  EXPECT_EQ(written.drive, 0u);
  ASSERT_EQ(written.image.size(), FDD_PLAIN_SIZE);
  // The changed byte goes out to the host, while the drive receives the saved one.
  EXPECT_EQ(written.image[5], u8(disk[5] ^ 0xFF));
  EXPECT_EQ(m->fdd->drive[0].image[5], disk[5]) << "the state's own image is in the drive";
  EXPECT_EQ(m->fdd->drive[0].modified, 0u);
}

TEST_F(StateFile, NoHostAddressIsWritten) {
  // Two machines at different addresses in the same emulated state save the same bytes.
  Machine* other = machine_create(ipl.data(), cgrom.data());
  // Same ROMs, same disk and same number of frames, so only the addresses of the two machines can
  // differ. A pointer in the saved bytes would show up as a difference.
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(fdd_insert(other->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0), FDD_INSERTED);
  run_frames(other, 3);
  EXPECT_EQ(first_difference(machine_state_bytes(other), machine_state_bytes(m)), "");
  std::vector<Chunk> chunks = split_chunks(machine_state_bytes(m));
  EXPECT_EQ(find_chunk(chunks, "XFDC", "STRC"), nullptr) << "the controller's record with its link slots";
  EXPECT_EQ(find_chunk(chunks, "CPU1", "CTXT"), nullptr) << "the processor's record with its pointers";
  // The fixture knows only m, so this machine is destroyed here.
  machine_destroy(other);
}

TEST_F(StateFile, ChunksHaveTheirFileLayout) {
  const std::vector<Chunk> chunks = split_chunks(state_save_bytes(m, {}));
  // These sizes are part of the file format. A change to one of them means that existing files no
  // longer match.
  const struct {
    const char* device;
    const char* field;
    size_t size;
  } expected[] = {
      {"WINM", "STID", 19},   {"WINM", "SVER", 4},       {"WINM", "IMG0", 520},
      {"TIMR", "REMN", 8},    {"CPU1", "@IDL", 72},      {"VDEO", "TVRM", 0x80000},
      {"VDEO", "CRTR", 48},   {"VDEO", "VSCR", 786432},  {"VDEO", "PICW", 1}, {"XMFP", "REGS", 24},
      {"XDMA", "C3RG", 64},   {"XDMA", "C3BT", 2},       {"XFDC", "BUFF", 65536},
      {"XFDC", "CBYT", 16},   {"XFDD", "D0IM", FDD_PLAIN_SIZE}, {"XFDD", "BLCK", 8},
      {"XRTC", "BREG", 6},    {"XSCC", "C1RX", 3},       {"XSCC", "TXSN", 1},
      {"DRIV", "RAM1", RAM_MAX}, {"DRIV", "VTOT", 4},    {"DRIV", "MSDX", 4},
      {"CPU1", "REGS", 64},   {"CPU1", "SSP_", 4},       {"OPM1", "REGW", 1024},
      {"PCM1", "QUEU", 1024}, {"XSAS", "CMDB", 6},       {"XMID", "TXFF", 16},
      {"XFDD", "D0TK", 4},    {"XFDD", "D0IX", 4},
  };
  for (const auto& e : expected) {
    const auto it = std::find_if(chunks.begin(), chunks.end(),
                                 [&](const Chunk& c) { return c.device == e.device && c.field == e.field; });
    // Has to stop the test here, since the next line dereferences the iterator.
    ASSERT_NE(it, chunks.end()) << e.device << "/" << e.field;
    EXPECT_EQ(it->payload.size(), e.size) << e.device << "/" << e.field;
  }
  EXPECT_EQ(chunks[0].field, "STID") << "the header comes first";
  // The number is stored low byte first and written out here, so raising the version means
  // changing this line as well.
  EXPECT_EQ(chunks[1].payload, (std::vector<u8>{3, 0, 0, 0})) << "the version";
  // A real save has to stay below the limit on chunks, or it could not be loaded again.
  EXPECT_LT(chunks.size(), STATE_MAX_CHUNKS);
  // The payload is 18 characters and a terminating zero, the 19 bytes listed above; building the
  // string relies on that zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunks[0].payload.data())), "PELKORA_STATE_DATA");
}

TEST_F(StateFile, LoadedValuesAreMaskedAsTheDevicesMaskTheirWrites) {
  std::vector<Chunk> chunks = split_chunks(state_save_bytes(m, {}));
  // The assertion leaves only the lambda when it fails, and the test goes on with its other
  // values.
  auto put = [&](const char* device, const char* field, u32 v) {
    Chunk* c = find_chunk(chunks, device, field);
    ASSERT_NE(c, nullptr) << device << "/" << field;
    std::memcpy(c->payload.data(), &v, 4);
  };
  put("CPU1", "PC__", 0xFFFFFF);   // an odd program counter at the end of the ROM
  put("CPU1", "RCYC", 100000000);  // cycles to charge
  put("XIOC", "VECT", 0x1FF);
  put("PCM1", "DIVI", 9);     // the divider index
  put("PCM1", "STIX", 1000);  // the step index
  put("XRTC", "BANK", 0xFE);
  put("DRIV", "MSDX", 0x7FFFFFFF);
  StateDiskPaths paths;
  // Values out of range are brought into range; they do not make the load refuse the file.
  ASSERT_EQ(state_load_bytes(m, join_chunks(chunks), &paths).result, StateResult::done);
  const pelkora::m68k::Context context = cpu_context(m->cpu);
  // The lowest bit is cleared, which makes the address even.
  EXPECT_EQ(context.pc, 0xFFFFFEu);
  EXPECT_EQ(context.vbr, 0u);
  EXPECT_LE(context.reset_cycles, 40u);
  // 0x1FF loses its ninth bit and its two lowest bits.
  EXPECT_EQ(m->ioc->vector, 0xFCu);
  EXPECT_EQ(m->adpcm->divider_index, 1u);
  // Limited, not masked: the low six bits of 1000 would give 40.
  EXPECT_EQ(m->adpcm->step_index, 48);
  EXPECT_EQ(m->rtc->record.bank, 0u);
  EXPECT_EQ(m->mouse->dx, 65535);
  // The machine must also be able to run on with the corrected values.
  run_frames(m, 2);
}

// Adds the host side: a temporary folder for the files and a fake platform that collects the error
// messages.
struct StateFileOnDisk : StateFile {
  TempDir dir;
  FakePlatform platform;
  Settings settings{};
  HostCore core{};

  void SetUp() override {
    StateFile::SetUp();
    // The slot files are placed by this path, so it keeps them inside the temporary folder.
    settings.ini_path = dir.path / "pelkora.ini";
    core.platform = &platform;
    core.settings = &settings;
    core.machine = m;
  }
};

TEST_F(StateFileOnDisk, SlotsLiveBesideTheSettingsFile) {
  // Slot numbers are padded to two digits, so 3 becomes 03 and 10 stays as it is.
  EXPECT_EQ(state_slot_path(settings.ini_path, 3), dir.path / "pelkora_state03.sav");
  EXPECT_EQ(state_slot_path(settings.ini_path, 10), dir.path / "pelkora_state10.sav");
  StateDiskPaths paths;
  paths.drive[0] = dir.path / "a.xdf";
  ASSERT_TRUE(core_save_state_slot(&core, 3, paths));
  EXPECT_TRUE(fs::exists(dir.path / "pelkora_state03.sav"));
  const std::vector<u8> saved = machine_state_bytes(m);
  // Moves the machine away from the saved state, so that the comparison below proves the load
  // brought it back.
  run_frames(m, 2);
  StateDiskPaths loaded;
  ASSERT_TRUE(core_load_state_slot(&core, 3, &loaded));
  EXPECT_EQ(loaded.drive[0], paths.drive[0]);
  EXPECT_EQ(first_difference(machine_state_bytes(m), saved), "");
  // 0 and 11 lie just outside the slots. They fail without a message, as the empty error list
  // below confirms.
  EXPECT_FALSE(core_save_state_slot(&core, 0, paths));
  EXPECT_FALSE(core_load_state_slot(&core, 11, &loaded));
  EXPECT_TRUE(platform.errors.empty());
}

TEST_F(StateFileOnDisk, RefusedFilesShowTheirMessage) {
  StateDiskPaths paths;
  EXPECT_FALSE(core_load_state_slot(&core, 1, &paths)) << "no such slot file yet";
  const fs::path junk = dir.path / "junk.sav";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load reads it.
  std::ofstream(junk, std::ios::binary) << "not a state file at all";
  EXPECT_FALSE(core_load_state_file(&core, junk, &paths));
  // A folder exists but cannot be read as a file, which gives a different message from a missing
  // slot.
  EXPECT_FALSE(core_load_state_file(&core, dir.path, &paths));
  ASSERT_EQ(platform.errors.size(), 3u);
  const std::string slot = (dir.path / "pelkora_state01.sav").string();
  EXPECT_EQ(platform.errors[0], std::string(TEXT_STATE_SLOT_EMPTY) + "\n" + slot);
  EXPECT_EQ(platform.errors[1], TEXT_STATE_WRONG_ID) << "a file that does not begin as a state is none";
  EXPECT_EQ(platform.errors[2],
            std::string(TEXT_STATE_CANNOT_READ) + "\n(" + dir.path.string() + ")\n" + dir.path.string() + " is a folder");
}

// One way a save fails that stops the superuser too, with what undoes it.
struct SaveFailure {
  const char* what;
  // Sets up the failure and returns the function that takes it away again.
  std::function<std::function<void()>(const fs::path& file)> cause;
  const char* reason;  // how the message ends
};

const SaveFailure SAVE_FAILURES[] = {
    {"the disk fills up while the new file is written",
     [](const fs::path&) -> std::function<void()> {
       // A file-size limit cuts the write short, as a full disk would.
       rlimit saved{};
       getrlimit(RLIMIT_FSIZE, &saved);
       // Writing past the limit raises this signal, which ends the process by default. While it is
       // ignored, the write fails with an error that the save can report.
       const auto handler = std::signal(SIGXFSZ, SIG_IGN);
       // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
       // without privileges.
       rlimit small = saved;
       // Below even a compressed state.
       small.rlim_cur = 1 << 10;
       setrlimit(RLIMIT_FSIZE, &small);
       // Captured by value, because the locals are gone by the time the undo function is called.
       return [saved, handler] {
         setrlimit(RLIMIT_FSIZE, &saved);
         std::signal(SIGXFSZ, handler);
       };
     },
     "File too large"},
    {"the old file is marked read-only",
     [](const fs::path& file) -> std::function<void()> {
       // Permission bits alone do not stop the superuser from writing, so the save has to look at
       // them itself to refuse.
       fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       // Nothing to undo yet: the checks only read the file, and the end of the loop makes it
       // writable again.
       return [] {};
     },
     ": the file is read-only"},
};

TEST_F(StateFileOnDisk, AFailedSaveKeepsTheOldFile) {
  for (const SaveFailure& failure : SAVE_FAILURES) {
    SCOPED_TRACE(failure.what);
    const fs::path file = dir.path / "keep.sav";
    fs::remove(file);
    // The platform is shared by both rows, and the count below expects the message of this row
    // alone.
    platform.errors.clear();
    ASSERT_TRUE(core_save_state_file(&core, file, {}));
    std::ifstream in(file, std::ios::binary);
    const std::vector<u8> old{std::istreambuf_iterator<char>(in), {}};
    // Makes the new state differ from the old one; otherwise an overwritten file could pass for a
    // kept one.
    run_frames(m, 1);
    const std::function<void()> undo = failure.cause(file);
    const bool saved = core_save_state_file(&core, file, {});
    // Comes before any check, because a failing ASSERT would leave the test with the file-size
    // limit still in force.
    undo();
    EXPECT_FALSE(saved);
    ASSERT_EQ(platform.errors.size(), 1u);
    const std::string shown = std::string(TEXT_STATE_CANNOT_WRITE) + "\n(" + file.string() + ")\n";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(platform.errors[0].rfind(shown, 0), 0u) << platform.errors[0];
    // The search begins behind that prefix, so the reason itself must name the file again.
    EXPECT_NE(platform.errors[0].find(file.string(), shown.size()), std::string::npos) << platform.errors[0];
    EXPECT_TRUE(platform.errors[0].ends_with(failure.reason)) << platform.errors[0];
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::vector<u8>(std::istreambuf_iterator<char>(again), {}), old);
    std::vector<fs::path> left;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename());
    // A temporary file left by the failed save would appear in this list.
    EXPECT_EQ(left, std::vector<fs::path>{"keep.sav"}) << "no new file is left behind";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
}

}  // namespace
