// pelkora-run as a user runs it: ROM files in a folder, options, files written, the closing line.

#include <png.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <csignal>
#include <regex>

#include <sys/file.h>

#include "core/fdd.h"
#include "core/machine.h"
#include "host/save_state.h"
#include "test_support.h"
#include "tests/support/d88_image.h"

namespace {

// Each test gets a folder with two ROM files of one repeated byte, runs pelkora-run on it and
// judges the exit status, the printed text and the files left behind. Tests that need the
// machine's internals build a Machine in-process, save its state and hand the file to the program.
class RunnerProgram : public TempDir {
 protected:
  // The base set-up has to come first, because put writes into the folder it prepares. The
  // constant fill lets a test compare a whole ROM file with a Bytes of one value later on.
  void SetUp() override {
    TempDir::SetUp();
    ipl = put("IPLROM.DAT", IPL_SIZE, 0x4E);
    cgrom = put("CGROM.DAT", CGROM_SIZE, 0x11);
  }
  // The arguments go onto the command line as they stand, so callers quote their paths. Tests that
  // must work without a ROM folder, such as those of --create-hdd, --help and --version, call
  // run_program directly.
  ProgramRun run(const std::string& args) const {
    return run_program(PELKORA_RUN_EXE, "--rom-dir " + quoted(dir) + " " + args);
  }
  // A state file whose drive 0 holds a disk the X68000 changed (its first byte is 0x33) and
  // names `named` as the disk's file.
  fs::path changed_disk_state(const fs::path& named) const {
    // The machine is given raw pointers, so the ROM bytes stay in named vectors that outlive
    // machine_destroy.
    const Bytes ipl_bytes = contents(ipl), cgrom_bytes = contents(cgrom);
    Machine* m = machine_create(ipl_bytes.data(), cgrom_bytes.data());
    // 0x44 differs from the 0x47 the tests put in the file on the host. After a write-back, byte 0
    // must be 0x33 and byte 1 must be 0x44, which shows that the state's disk replaced the file's
    // contents.
    Bytes disk(FDD_PLAIN_SIZE, 0x44);
    EXPECT_EQ(fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0), FDD_INSERTED);
    // The byte is poked straight into the image and the flag is set by hand, so that the state
    // records drive 0 as holding a disk with unsaved changes. No emulated write is needed.
    m->fdd->drive[0].image[0] = 0x33;
    m->fdd->drive[0].modified = 1;
    std::vector<u8> bytes = state_save_bytes(m, {});
    m->fdd->drive[0].modified = 0;
    machine_destroy(m);
    // The name exactly as given, as a crafted file may hold it: the program keeps whole ones.
    const std::string tags = "WINMPTH0";
    // The search finds the eight characters, and the name goes 12 bytes after their start, past
    // them and four more bytes. It overwrites what is there, so the state keeps its length and the
    // name must fit in the space it has. Nothing makes the path absolute on the way, which the
    // relative-name case relies on.
    const auto chunk = std::search(bytes.begin(), bytes.end(), tags.begin(), tags.end());
    EXPECT_NE(chunk, bytes.end());
    std::copy(named.native().begin(), named.native().end(), chunk + 12);
    // Each call writes the same crafted.sav, so a state must be used before the next one is made.
    return put("crafted.sav", Bytes(bytes.begin(), bytes.end()));
  }
  // Runs with `args`, which end as `status` saying `message` and leave the folder as it was.
  void expect_unchanged(const std::string& args, int status, const std::string& message) const {
    SCOPED_TRACE(args);
    // The snapshot is taken after the caller has prepared its files, so those belong to the
    // baseline. A file the run leaves behind shows up as a difference just as a changed one does.
    const FolderSnapshot before = snapshot(dir);
    // Two frames keep the run short when it is accepted, as it is for the cases that expect status
    // 0.
    const ProgramRun r = run("--frames 2 " + args);
    EXPECT_EQ(r.status, status) << r.output;
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
    const FolderSnapshot after = snapshot(dir);
    EXPECT_EQ(after, before) << "before:\n" << describe(before) << "after:\n" << describe(after);
  }
  // games.d88 holds two disks; damaged.88d has overlapping tracks.
  void put_d88_files() const {
    // A D88 file with several disks is simply their images one after another, so the second disk
    // starts at the size of the first.
    Bytes games = d88_test_disk(d88_test_2hd(2, "FIRST"));
    const Bytes second = d88_test_disk(d88_test_2hd(3, "SECOND"));
    games.insert(games.end(), second.begin(), second.end());
    put("games.d88", games);
    Bytes damaged = second;
    // The track table has four-byte little-endian entries, so offset 4 is the low byte of where
    // track 1 starts. With 0x10 there the start becomes 0x2310, or 8976, the number the refusal
    // quotes, and that lies inside the track before it.
    damaged[FDD_D88_TABLE_AT + 4] = 0x10;
    put("damaged.88d", damaged);
  }
  fs::path ipl, cgrom;
};

// 30 steps of 1/60 s are 0.5 s, and at 10 MHz that makes 5,000,000 cycles. Both checks allow 1
// percent. The real-time factor is matched in form only, since it depends on the computer the test
// runs on.
TEST_F(RunnerProgram, RunsAndReportsWhatItDid) {
  const ProgramRun r = run("--frames 30 --clock 10");
  ASSERT_EQ(r.status, 0) << r.output;
  std::smatch m;
  // The match results point into r.output, so r has to live as long as m is read.
  ASSERT_TRUE(std::regex_search(r.output, m,
                                std::regex(R"(^0\.500 s emulated, (\d+) frames delivered, (\d+) CPU cycles, )"
                                           R"(([0-9.]+) MHz, ([0-9.]+)x real time\n$)")))
      << r.output;
  EXPECT_NEAR(std::stod(m[3]), 10.0, 0.1);
  EXPECT_NEAR(std::stod(m[2]), 5e6, 5e4);
}

// One run makes all four files, so the pictures at frame 0, at frame 5 and at the end must not get
// in each other's way or in the way of the sound.
TEST_F(RunnerProgram, WritesPicturesAndSound) {
  const ProgramRun r =
      run("--frames 10 --screenshot " + quoted(dir / "end.png") + " --screenshot-at 0:" + quoted(dir / "start.png") +
          " --screenshot-at 5:" + quoted(dir / "mid.png") + " --wav " + quoted(dir / "sound.wav"));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"end.png", "start.png", "mid.png"}) {
    const Bytes png = contents(dir / name);
    // The size is checked with ASSERT because the lines below read up to byte 23.
    ASSERT_GT(png.size(), 24u) << name;
    EXPECT_EQ(png_sig_cmp(png.data(), 0, 8), 0) << name;
    // A PNG has an 8-byte signature, then the 4-byte length and 4-byte type of its first chunk.
    // The big-endian width therefore starts at byte 16 and the height at byte 20.
    const u32 width = u32(png[16]) << 24 | u32(png[17]) << 16 | u32(png[18]) << 8 | png[19];
    const u32 height = u32(png[20]) << 24 | u32(png[21]) << 16 | u32(png[22]) << 8 | png[23];
    EXPECT_TRUE(width >= 1 && width <= 768 && height >= 1 && height <= 512) << width << "x" << height;
  }
  // A 44-byte header is followed by 800 sample frames of 4 bytes for each step, so 10 steps make
  // 44 + 32000 = 32044 bytes.
  EXPECT_EQ(fs::file_size(dir / "sound.wav"), 44u + 10 * 800 * 4);
}

// The message must give the size the file ought to have as well as the fault, so the byte counts
// are looked for too.
TEST_F(RunnerProgram, ExplainsMissingAndShortRoms) {
  fs::remove(ipl);
  ProgramRun r = run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("IPLROM.DAT is missing"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("131072"), std::string::npos) << r.output;

  // IPLROM.DAT is still gone. Another IPL ROM under a different name takes its place, so that the
  // shortened CGROM is what stops the run.
  put("IPLROM30.DAT", IPL_SIZE, 0);
  fs::resize_file(cgrom, 4096);
  r = run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("CGROM.DAT has 4096 bytes"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("786432"), std::string::npos) << r.output;

  // The short CGROM.DAT is still in the folder, but a file named by option takes precedence, so
  // the complaint must be about nothing.dat.
  r = run("--cgrom " + quoted(dir / "nothing.dat"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("nothing.dat is missing"), std::string::npos) << r.output;
}

// The exit status tells two kinds of failure apart: 2 for a command line that makes no sense, 1
// for a well-formed one whose file or text cannot be used.
TEST_F(RunnerProgram, RefusesBadInput) {
  const std::pair<std::string, const char*> cases[] = {
      {"--frames ten", "--frames ten"},
      {"--bogus", "unknown option --bogus"},
  };
  for (const auto& [args, message] : cases) {
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
  }
  std::ofstream(dir / "keys.txt") << "10 down A\n20 push A\n";
  const ProgramRun r = run("--keys " + quoted(dir / "keys.txt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("keys.txt:2:"), std::string::npos) << r.output;
  EXPECT_EQ(run("--keys " + quoted(dir / "none.txt")).status, 1);
  EXPECT_EQ(run("--type ü").status, 1);
  const ProgramRun unreadable = run("--frames 1 --fdd0 " + quoted(dir / "none.xdf"));
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.output.find("none.xdf: the file is missing"), std::string::npos) << unreadable.output;
}

TEST_F(RunnerProgram, TakesOneDiskOfAD88FileByItsNumber) {
  put_d88_files();
  // The disk number stands outside the quotes; the shell joins it to the path, and the program
  // sees one argument ending in :2.
  const ProgramRun r = run("--frames 2 --fdd0 " + quoted(dir / "games.d88") + ":2");
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string games = quoted(dir / "games.d88");
  // Sharing a file between the drives is allowed as long as the disks differ. The same disk in
  // both drives is refused, as OddFilesAreRefusedAndNothingIsDamaged checks.
  const ProgramRun both = run("--frames 2 --fdd0 " + games + ":1 --fdd1 " + games + ":2");
  EXPECT_EQ(both.status, 0) << "two disks of one file, one in each drive: " << both.output;
}

TEST_F(RunnerProgram, HardDiskImagesAreCreatedAndAttached) {
  const fs::path image = dir / "new.hdf";
  // Creating an image needs no ROMs, so the program is called without --rom-dir.
  ProgramRun r = run_program(PELKORA_RUN_EXE, "--create-hdd 10 " + quoted(image));
  ASSERT_EQ(r.status, 0) << r.output;
  // The size is 40788 blocks of 256 bytes, a whole number, as attaching the image requires.
  EXPECT_EQ(fs::file_size(image), 10441728u);
  // The second attempt asks for another size, so an overwritten image would show in the file size
  // below. The message looked for says that the file already exists.
  r = run_program(PELKORA_RUN_EXE, "--create-hdd 20 " + quoted(image));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("既に存在しています"), std::string::npos) << r.output;
  EXPECT_EQ(fs::file_size(image), 10441728u) << "the existing image is left alone";
  // A size that is not on offer counts as a command-line error, hence 2 and not 1.
  EXPECT_EQ(run_program(PELKORA_RUN_EXE, "--create-hdd 30 x.hdf").status, 2);

  // An --hdd without a number takes unit 0, and 3: picks unit 3. The first image is good, so the
  // message must name the option that failed.
  r = run("--frames 1 --hdd " + quoted(image) + " --hdd 3:" + quoted(dir / "none.hdf"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("--hdd 3:"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("none.hdf: the hard-disk image is missing"), std::string::npos) << r.output;
  // 255 bytes is one short of a 256-byte block, the largest file that still holds no whole block.
  std::ofstream(dir / "short.hdf", std::ios::binary) << std::string(255, 'x');
  r = run("--frames 1 --hdd " + quoted(dir / "short.hdf"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("short.hdf: the hard-disk image has 255 bytes, shorter than one block"), std::string::npos)
      << r.output;
  r = run("--frames 1 --hdd " + quoted(image));
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(RunnerProgram, SavesAStateAndStartsFromIt) {
  // The same 20 frames are reached in two ways: in one go, and as 10 frames from the state saved
  // at frame 10. Anything the state left out that affects the picture would make the two
  // screenshots differ.
  ProgramRun r = run("--frames 20 --save-state-at 10:" + quoted(dir / "ten.sav") + " --save-state " +
                     quoted(dir / "end.sav") + " --screenshot " + quoted(dir / "through.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir / "end.sav"));
  r = run("--frames 10 --load-state " + quoted(dir / "ten.sav") + " --screenshot " + quoted(dir / "resumed.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(contents(dir / "resumed.png"), contents(dir / "through.png"));

  std::ofstream(dir / "junk.sav") << "no state";
  r = run("--load-state " + quoted(dir / "junk.sav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("junk.sav: not a state file"), std::string::npos) << r.output;
  // Half a real state keeps its beginning, so it is recognised as a state file and then found
  // damaged. The junk file fails earlier, at recognition.
  Bytes cut = contents(dir / "ten.sav");
  cut.resize(cut.size() / 2);
  std::ofstream(dir / "cut.sav", std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), std::streamsize(cut.size()));
  r = run("--load-state " + quoted(dir / "cut.sav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("cut.sav: it is damaged"), std::string::npos) << r.output;
  r = run("--load-state " + quoted(dir / "none.sav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("none.sav: cannot read it"), std::string::npos) << r.output;
  // A frame past the end of the run would never be reached, so it is refused as a command-line
  // error instead of being silently left out.
  r = run("--frames 2 --save-state-at 3:" + quoted(dir / "late.sav"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("the run has only 2 frames"), std::string::npos) << r.output;
}

// Under a file-size limit a state that does not fit is a failed write like any other: the run
// reports it and ends with 1, not killed by SIGXFSZ, and the old state and the folder are as
// they were.
TEST_F(RunnerProgram, AFileSizeLimitFailsTheWriteAndDamagesNothing) {
  // The first save gives the limited run a good state to lose: it writes to the same name and must
  // leave that file whole.
  ASSERT_EQ(run("--frames 2 --save-state " + quoted(dir / "old.sav")).status, 0);
  const FolderSnapshot before = snapshot(dir);
  // ulimit -f counts blocks of 512 bytes in the shell system() runs: 1 KB, below even a
  // compressed state.
  const ProgramRun r = run_program("/bin/sh", "-c 'ulimit -f 2; exec \"$0\" \"$@\"' " + quoted(PELKORA_RUN_EXE) +
                                                  " --rom-dir " + quoted(dir) + " --frames 2 --save-state " +
                                                  quoted(dir / "old.sav"));
  // In the shell script "$0" is the runner and "$@" its options. With exec the runner takes the
  // shell's place under the same limit, so the status seen here is its own.
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("old.sav: cannot write it"), std::string::npos) << r.output;
  const FolderSnapshot after = snapshot(dir);
  EXPECT_EQ(after, before) << "before:\n" << describe(before) << "after:\n" << describe(after);
}

TEST_F(RunnerProgram, NeverWritesToARomFile) {
  // A third ROM file with its own fill byte; each ROM can then be compared with known contents at
  // the end.
  put("IPLROMXV.DAT", IPL_SIZE, 0x22);
  const Bytes before = contents(ipl);
  // The options that write a file are each aimed at a ROM. The SRAM case is turned away for its
  // size instead, since 786432 bytes cannot be an SRAM.
  const std::pair<std::string, const char*> cases[] = {
      {"--screenshot " + quoted(ipl), "will not write"},
      {"--wav " + quoted(cgrom), "will not write"},
      {"--screenshot-at 1:" + quoted(dir / "IPLROMXV.DAT"), "will not write"},
      {"--save-state " + quoted(ipl), "will not write"},
      {"--save-state-at 1:" + quoted(cgrom), "will not write"},
      {"--sram " + quoted(cgrom) + " --write-sram", "has 786432 bytes"},
  };
  for (const auto& [args, message] : cases) {
    const ProgramRun r = run("--frames 2 " + args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
  }
  // The contents are compared after all the runs, so damage done by any one of them is caught
  // here.
  EXPECT_EQ(contents(ipl), before);
  EXPECT_EQ(contents(cgrom), Bytes(CGROM_SIZE, 0x11));
  EXPECT_EQ(contents(dir / "IPLROMXV.DAT"), Bytes(IPL_SIZE, 0x22));
}

TEST_F(RunnerProgram, SramIsReadAndWrittenBackOnlyWhenAsked) {
  const fs::path sram = dir / "SRAM.DAT";
  // Without --write-sram the file is purely an input, so its absence is an error. With the option,
  // the next run creates it.
  EXPECT_EQ(run("--frames 1 --sram " + quoted(sram)).status, 1) << "a missing SRAM file without --write-sram";

  ProgramRun r = run("--frames 1 --ram 4 --sram " + quoted(sram) + " --write-sram");
  ASSERT_EQ(r.status, 0) << r.output;
  Bytes written = contents(sram);
  ASSERT_EQ(written.size(), 16384u);
  // The first eight bytes are the SRAM's signature. The next four are the RAM size, big-endian:
  // --ram 4 gives 0x00400000, which is 4 MB.
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 12),
            (Bytes{0x82, 'w', '6', '8', '0', '0', '0', 'W', 0x00, 0x40, 0x00, 0x00}));

  // A marker byte away from the header tells whether a later run really loads the file or starts
  // with a fresh SRAM.
  written[0x100] = 0x5A;
  put("SRAM.DAT", written);
  r = run("--frames 1 --sram " + quoted(sram));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(contents(sram), written) << "written back without --write-sram";
  r = run("--frames 1 --sram " + quoted(sram) + " --write-sram");
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes again = contents(sram);
  EXPECT_EQ(again[0x100], 0x5A) << "the file's contents were not loaded";
  // This run has no --ram, so the default of 2 MB replaces the 4 MB in the file. 0x00200000 has
  // its 0x20 at byte 9, the second of the four size bytes.
  EXPECT_EQ(again[9], 0x20) << "the RAM size (2 MB) goes into the SRAM";

  // A file of the wrong size is refused even with --write-sram; the option does not allow
  // replacing whatever is there.
  fs::resize_file(sram, 100);
  r = run("--frames 1 --sram " + quoted(sram) + " --write-sram");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("has 100 bytes"), std::string::npos) << r.output;
}

// Odd inputs and outputs that once damaged the user's files, hung or crashed: each run is refused
// with a message and leaves every file in the folder exactly as it was.
TEST_F(RunnerProgram, OddFilesAreRefusedAndNothingIsDamaged) {
  put("game.xdf", FDD_PLAIN_SIZE, 0x47);
  put("keys.txt", Bytes{'1', '0', ' ', 'd', 'o', 'w', 'n', ' ', 'A', '\n'});
  put("sram.dat", SRAM_SIZE, 0x53);
  put("sram.img", SRAM_SIZE, 0x54);
  put_d88_files();
  fs::create_directory(dir / "folder");
  // /dev/zero has no end, so reading it until it runs out would never finish. The link's name
  // looks like a floppy image, so the program has to look at what it leads to.
  fs::create_symlink("/dev/zero", dir / "zero.xdf");
  // Opening a named pipe for reading normally waits until somebody opens it for writing. Nobody
  // does here, so a run that opened it before checking its kind would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe.xdf").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.dat").c_str(), 0644), 0);
  // A sparse file whose size, cut to 32 bits, would be that of a 2HD image.
  const fs::path huge = dir / "huge.xdf";
  std::ofstream(huge).close();
  // The size is 4294967296 + 1261568 = 4296228864 bytes. Its low 32 bits alone are exactly a plain
  // 2HD image, so the size must be checked before it is narrowed.
  fs::resize_file(huge, (std::uintmax_t(1) << 32) + FDD_PLAIN_SIZE);
  // A device node where the superuser may make one (the null device), else a named pipe.
  const fs::path node = dir / "node.png";
  // The result is remembered because the check at the end has to know which kind of node was made.
  const bool device = ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (!device) {
    ASSERT_EQ(::mkfifo(node.c_str(), 0644), 0);
  }

  const auto at = [&](const char* name) { return quoted(dir / name); };
  // The cases cover outputs aimed at files of another kind, one file used in two roles, things
  // that are not regular files, and bad disk numbers. Where an output is also an input of the run,
  // the message must name that role. In the last case --fdd0 gives no number, which means disk 1,
  // so :1 in the other drive is the same disk.
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"--sram " + at("game.xdf") + " --write-sram", "game.xdf has 1261568 bytes"},
      {"--screenshot " + at("game.xdf"), "game.xdf: it is not a PNG picture"},
      {"--wav " + at("game.xdf"), "game.xdf: it is not a WAV file"},
      {"--wav " + at("game.xdf") + " --fdd0 " + at("game.xdf"), "it is the floppy image"},
      {"--screenshot " + at("keys.txt") + " --keys " + at("keys.txt"), "it is the key file"},
      {"--wav " + at("sram.dat") + " --sram " + at("sram.dat"), "it is the SRAM file"},
      {"--sram " + at("sram.img") + " --write-sram --fdd0 " + at("sram.img"), "it is the SRAM file"},
      {"--screenshot " + at("node.png"), "node.png: it is not a regular file"},
      {"--wav " + at("node.png"), "node.png: it is not a regular file"},
      {"--fdd0 " + at("huge.xdf"), "has 4296228864 bytes, more than a floppy image can have"},
      {"--fdd0 " + at("zero.xdf"), "zero.xdf: the file is not a regular file"},
      {"--fdd1 " + at("pipe.xdf"), "pipe.xdf: the file is not a regular file"},
      {"--ipl " + at("pipe.dat"), "pipe.dat is not a regular file"},
      {"--cgrom " + at("pipe.dat"), "pipe.dat is not a regular file"},
      {"--keys " + at("pipe.dat"), "pipe.dat is not a regular file"},
      {"--sram " + at("pipe.dat"), "pipe.dat is not a regular file"},
      {"--keys " + at("folder"), "folder is a folder"},
      {"--fdd0 " + at("game.xdf") + " --fdd1 " + at("game.xdf"), "the file is the image in the other drive already"},
      {"--fdd1 " + at("games.d88") + ":3", "games.d88:3: the image holds 2 disks, so it has no disk 3"},
      {"--fdd1 " + at("games.d88") + ":0", "the disks of a D88 file are numbered from 1"},
      {"--fdd0 " + at("damaged.88d"),
       "damaged.88d: the image is a damaged D88 image: disk 1, track 1 (cylinder 0, head 1) starts at byte 8976, inside"},
      {"--wav " + at("games.d88") + " --fdd0 " + at("games.d88") + ":2", "it is the floppy image"},
      {"--fdd0 " + at("games.d88") + " --fdd1 " + at("games.d88") + ":1",
       "the file is the image in the other drive already"},
  };
  for (const auto& c : cases) expect_unchanged(c.args, 1, c.message);
  struct stat st {};
  // lstat does not follow links, so it sees the entry itself. A picture written to a new file and
  // renamed over the node would have left a regular file here.
  ASSERT_EQ(::lstat(node.c_str(), &st), 0) << "the node is still there";
  EXPECT_EQ(device ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode), true);
}

// The serial output is written in place, so it is opened only after its checks, through links
// too: never the state the run starts from or the SoundFont, and no file but an empty one or a
// log of ours by its name.
TEST_F(RunnerProgram, TheSerialOutputNeverTruncatesAnInput) {
  // A real state is needed, because it is loaded successfully at the end of the test.
  ASSERT_EQ(run("--frames 2 --save-state " + quoted(dir / "start.sav")).status, 0);
  put("gm.sf2", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 's', 'f', 'b', 'k'});
  put("notes.txt", Bytes{'m', 'i', 'n', 'e', '\n'});
  // Both links end in .log, so the rule about names alone would let them through. Only comparing
  // the files they lead to reveals the state and the SoundFont.
  fs::create_symlink(dir / "start.sav", dir / "state-link.log");
  fs::create_symlink(dir / "gm.sf2", dir / "font-link.log");
  ASSERT_EQ(::mkfifo((dir / "pipe.log").c_str(), 0644), 0);
  const auto at = [&](const char* name) { return quoted(dir / name); };
  // The first four cases each give an input twice, once directly and once through a link. The last
  // two use files that play no other part in the run, so the file's own name, contents or kind
  // must be the reason for refusal.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--load-state " + at("start.sav") + " --serial-out " + at("start.sav"),
       "start.sav: it is the state file " + (dir / "start.sav").string()},
      {"--load-state " + at("start.sav") + " --serial-out " + at("state-link.log"), "it is the state file"},
      {"--midi-synth " + at("gm.sf2") + " --serial-out " + at("gm.sf2"), "it is the SoundFont " + (dir / "gm.sf2").string()},
      {"--midi-synth " + at("gm.sf2") + " --serial-out " + at("font-link.log"), "it is the SoundFont"},
      {"--serial-out " + at("notes.txt"), "notes.txt: it is not empty and its name does not end in .log"},
      {"--serial-out " + at("pipe.log"), "pipe.log: it is not a regular file"},
  };
  for (const auto& c : cases) expect_unchanged(c.args, 1, c.message);
  // A log of ours is written over; the state loaded may be saved again.
  put("old.log", Bytes{'o', 'l', 'd'});
  // Loading and saving the same state is allowed, though --serial-out to it is not.
  const ProgramRun r = run("--frames 2 --serial-out " + at("old.log") + " --load-state " + at("start.sav") +
                           " --save-state " + at("start.sav"));
  EXPECT_EQ(r.status, 0) << r.output;
  // The old three bytes are gone and the run sent nothing, so the log is empty.
  EXPECT_TRUE(contents(dir / "old.log").empty());
}

// A state names the file its changed disk goes back to: a crafted one must not make the run
// replace anything but a floppy image of the disk's size that is none of the run's other files.
TEST_F(RunnerProgram, AStateDiskGoesBackOnlyToASafeFloppyImage) {
  const fs::path game = put("game.xdf", FDD_PLAIN_SIZE, 0x47);
  // Same size and kind of name as game.xdf, so it is a good floppy image in itself and can be
  // refused only for not being the file the state names.
  put("other.xdf", FDD_PLAIN_SIZE, 0x4F);
  put("notes.txt", 22, 'n');
  // Its name and size both fit a floppy image, so only its use as the hard disk in the same run
  // can rule it out.
  const fs::path hard = put("hard.xdf", FDD_PLAIN_SIZE, 0x48);
  // The link has a floppy image's name but leads to the IPL ROM. It passes the name rule and is
  // stopped by its size, 131072 bytes against 1261568.
  fs::create_symlink(ipl, dir / "rom.xdf");
  const auto at = [&](const char* name) { return quoted(dir / name); };
  // Each case passes the rules before the one it tests. In the last, the state has a disk in drive
  // 0 alone, so a file given for drive 1 has nothing to belong to.
  const struct {
    fs::path named;
    std::string args;
    std::string message;
  } cases[] = {
      {dir / "notes.txt", "", "notes.txt was refused: its name is not that of a floppy image"},
      {ipl, "", "IPLROM.DAT was refused: its name is not that of a floppy image"},
      {dir / "rom.xdf", "", "it has 131072 bytes, not the 1261568 of the disk"},
      {hard, "--hdd " + at("hard.xdf"), "it is the hard-disk image"},
      {"game.xdf", "", "the state names it by a relative path"},
      {game, "--fdd0 " + at("other.xdf"),
       "holds the disk of " + game.string() + ", and a state's disk goes back only to its own file"},
      {game, "--fdd1 " + at("game.xdf"), "--fdd1 " + game.string() + ": the state's drive 1 names no file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    // The state is built while the arguments are evaluated, before expect_unchanged takes its
    // first snapshot, so crafted.sav does not count as a change.
    expect_unchanged("--load-state " + quoted(changed_disk_state(c.named)) + " " + c.args, 1, c.message);
  }
  // Naming the state's own file for its drive must give the same result as naming nothing.
  for (const std::string& given : {std::string(), "--fdd0 " + at("game.xdf")}) {
    SCOPED_TRACE(given);
    // The file is reset for each round, or the 0x33 written in the first would let the second pass
    // without writing.
    put("game.xdf", FDD_PLAIN_SIZE, 0x47);
    const ProgramRun r = run("--frames 2 --load-state " + quoted(changed_disk_state(game)) + " " + given);
    EXPECT_EQ(r.status, 0) << r.output;
    const Bytes written = contents(game);
    ASSERT_EQ(written.size(), FDD_PLAIN_SIZE);
    EXPECT_EQ(written[0], 0x33) << "the state's disk went back to its own file";
    EXPECT_EQ(written[1], 0x44);
  }
}

// A state holding two disks of one D88 file, both changed: the two drives share the file, and
// each write-back replaces only its own disk in it.
TEST_F(RunnerProgram, AStateWithTwoDisksOfOneD88FileWritesBothBack) {
  put_d88_files();
  const fs::path games = dir / "games.d88";
  const Bytes file = contents(games);
  // The size field of the first disk is also the offset at which the second begins.
  const size_t second = d88_get32(file, FDD_D88_SIZE_AT);
  const Bytes ipl_bytes = contents(ipl), cgrom_bytes = contents(cgrom);
  Machine* m = machine_create(ipl_bytes.data(), cgrom_bytes.data());
  Bytes expected = file;
  // The ID is cylinder 0, head 0, record 1 and size code 3, and 128 << 3 gives the 1024 bytes
  // written below.
  const u8 id[4] = {0, 0, 1, 3};
  for (i32 drive : {0, 1}) {
    // The loop index serves as drive and as disk index. The index counts from 0, while the command
    // line counts from 1, so drive 1 here matches :2 below.
    ASSERT_EQ(fdd_insert(m->fdd, drive, file.data(), u32(file.size()), FDD_D88, 0, u32(drive)), FDD_INSERTED);
    // Drive 0 writes 0x11 and drive 1 writes 0x22, so swapped disks would not go unnoticed.
    const Bytes data(1024, u8(0x11 * (drive + 1)));
    fdd_seek(m->fdd, drive, 0);
    ASSERT_EQ(fdd_write_sector(m->fdd, drive, id, data.data(), 0), FDD_DONE);
    m->fdd->drive[drive].modified = 1;
    // The expected file is the original with these two sectors replaced, so the final comparison
    // also covers the bytes that must stay as they were.
    std::copy(data.begin(), data.end(), expected.begin() + d88_test_data(file, drive ? second : 0, 0, 0));
  }
  StateDiskPaths paths;
  paths.drive[0] = paths.drive[1] = games;
  const std::vector<u8> state = state_save_bytes(m, paths);
  for (i32 drive : {0, 1}) m->fdd->drive[drive].modified = 0;
  machine_destroy(m);
  put("two.sav", Bytes(state.begin(), state.end()));
  const std::string name = quoted(games);
  const ProgramRun r =
      run("--frames 2 --load-state " + quoted(dir / "two.sav") + " --fdd0 " + name + ":1 --fdd1 " + name + ":2");
  EXPECT_EQ(r.status, 0) << r.output;
  // Writing the second disk back from the file as it was first read would undo the first disk's
  // change.
  EXPECT_EQ(contents(games), expected) << "both disks' changes are in the file";
  // A .pelkora-saved copy is what the program makes when the file was changed by someone else. The
  // run's own first write-back must not be taken for that.
  EXPECT_FALSE(fs::exists(dir / "games.d88.pelkora-saved")) << r.output;
}

// Each output that fails is named with its reason, the changed disk among them.
TEST_F(RunnerProgram, EveryFileThatCouldNotBeWrittenIsNamed) {
  // The folder is never made, so the writes into it fail. The program must not create it either,
  // as the last check confirms.
  const fs::path missing = dir / "missing";
  // No notes.txt exists in this test; its name alone is enough for the refusal. Four outputs fail
  // in one run, which shows that the first failure does not keep the others from being tried and
  // reported.
  const ProgramRun r = run("--frames 2 --load-state " + quoted(changed_disk_state(dir / "notes.txt")) +
                           " --save-state " + quoted(missing / "end.sav") + " --screenshot " +
                           quoted(missing / "end.png") + " --sram " + quoted(missing / "sram.dat") + " --write-sram");
  EXPECT_EQ(r.status, 1) << r.output;
  for (const std::string& line :
       {"pelkora-run: cannot write " + (missing / "end.png").string() + ": no new file can be made in",
        "pelkora-run: state file " + (missing / "end.sav").string() + ": cannot write it (cannot write",
        "pelkora-run: cannot write " + (missing / "sram.dat").string() + ": no new file can be made in",
        "pelkora-run: the changed disk of drive 0 was not saved: it has no file to go back to (" +
            (dir / "notes.txt").string() + " was refused: its name"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\nin\n" << r.output;
  EXPECT_FALSE(fs::exists(missing));
}

// Images another program holds: a disk goes in write-protected, a hard disk is read-only, a
// state's disk gets no file; nothing of theirs is written.
TEST_F(RunnerProgram, AnImageAnotherProgramHoldsIsNotWritten) {
  const fs::path game = put("game.xdf", FDD_PLAIN_SIZE, 0x47);
  // 64 blocks of 256 bytes, a valid size, so the lock is what makes the image read-only.
  const fs::path hard = put("hard.hdf", 64 * 256, 0x48);
  const fs::path state = changed_disk_state(game);
  struct Held {
    int fd;
    // An flock lock belongs to the open file, not to the user or the path, so the runner's own
    // open conflicts with it, and a read-only descriptor is enough to take it. It lasts until the
    // destructor closes the descriptor.
    explicit Held(const fs::path& p) : fd(::open(p.c_str(), O_RDONLY)) { EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0); }
    ~Held() { ::close(fd); }
  } held_game(game), held_hard(hard);
  // A disk or hard disk that can only be read still allows a useful run, hence status 0. A changed
  // disk from a state that cannot be saved to its file is a loss, hence 1.
  const struct {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"--load-state " + quoted(state), 1, "was refused: another program has it open for writing"},
      {"--fdd0 " + quoted(game), 0, "another program holds the image, so it went in write-protected"},
      {"--hdd " + quoted(hard), 0, "another program holds the image, so it is read-only"},
  };
  for (const auto& c : cases) expect_unchanged(c.args, c.status, c.message);
}

// The file of a disk in a drive is renamed over during the run: at the end the file that took its
// name keeps its bytes, and the changed disk is saved beside it.
TEST_F(RunnerProgram, AFloppyFileReplacedDuringTheRunKeepsItsBytes) {
  const fs::path game = put("game.xdf", FDD_PLAIN_SIZE, 0x47);
  const fs::path state = changed_disk_state(game), log = dir / "log.txt";
  // The test has to act while the program runs, so it starts a child itself instead of waiting in
  // run_program.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit if anything fails, so it never goes on with the test or runs
  // the parent's exit handlers. With 36000 emulated seconds to run, it is meant to be ended by the
  // signal.
  if (child == 0) {
    if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) ::_exit(126);
    ::execl(PELKORA_RUN_EXE, PELKORA_RUN_EXE, "--rom-dir", dir.c_str(), "--seconds", "36000", "--load-state",
            state.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The run holds the image once it has taken the state's disk.
  const auto held = [&] {
    const int fd = ::open(game.c_str(), O_RDONLY);
    // The probe tries to take the lock itself: failure means the child has it. If the probe
    // succeeds, closing the descriptor gives the lock back.
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return busy;
  };
  int status = 0;
  bool exited = false;
  // At least a millisecond passes between tries, so the wait lasts a minute or more before giving
  // up. Polling waitpid with WNOHANG also notices a child that ended early.
  for (int i = 0; i < 60000 && !held() && !exited; ++i) {
    exited = ::waitpid(child, &status, WNOHANG) == child;
    ::usleep(1000);
  }
  // By then waitpid has already collected the child, so its process number must not be signalled
  // any more.
  ASSERT_FALSE(exited) << "the run ended by itself";
  // The rename puts a different file under the name, while the child's open descriptor still
  // refers to the old one. The program must therefore compare the file now at that name with the
  // one it read.
  fs::rename(put("new.xdf", FDD_PLAIN_SIZE, 0x4E), game);
  ::kill(child, SIGTERM);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const Bytes said = contents(log);
  const std::string output(said.begin(), said.end());
  ASSERT_TRUE(WIFEXITED(status)) << output;
  // A stop by SIGTERM that saves everything gives 128 + 15 = 143, as the stop test checks. The
  // disk that could not go back to its own file takes precedence and makes it 1.
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find(game.string() + " was replaced or changed by another program since it was read; the "
                                        "changed disk was saved as " + game.string() + ".pelkora-saved"),
            std::string::npos)
      << output;
  EXPECT_EQ(contents(game), Bytes(FDD_PLAIN_SIZE, 0x4E));
  const Bytes saved = contents(dir / "game.xdf.pelkora-saved");
  ASSERT_EQ(saved.size(), FDD_PLAIN_SIZE);
  EXPECT_EQ(saved[0], 0x33);
}

// A hard-disk image is a whole number of blocks and none of the run's other files.
TEST_F(RunnerProgram, AHardDiskImageIsAnImageAndNoneOfTheRunsFiles) {
  // 5000 bytes are 19 blocks of 256 and 136 bytes more.
  put("notes.txt", 5000, 'n');
  put("game.xdf", FDD_PLAIN_SIZE, 0x47);
  put("sram.dat", SRAM_SIZE, 0x53);
  put("disk.hdf", 64 * 256, 0);
  const std::string key_line = "10 down A\n";
  // Newlines pad the key file to exactly 256 bytes. It then passes as one block, so its use as the
  // key file is the only ground left for refusing it.
  std::string key_text = key_line + std::string(256 - key_line.size(), '\n');
  put("keys.txt", Bytes(key_text.begin(), key_text.end()));
  const auto at = [&](const char* name) { return quoted(dir / name); };
  // Apart from notes.txt, the files used here are whole numbers of blocks, so their other role in
  // the run must be what stops them. The last case gives one image twice, first without a number
  // and so for unit 0.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--hdd " + at("notes.txt"), "has 5000 bytes, not a whole number of 256-byte blocks"},
      {"--hdd " + quoted(ipl), "is the ROM file " + ipl.string() + ", which the X68000's writes would change"},
      {"--hdd " + quoted(cgrom), "is the ROM file"},
      {"--hdd " + at("sram.dat") + " --sram " + at("sram.dat"), "is the SRAM file"},
      {"--hdd " + at("keys.txt") + " --keys " + at("keys.txt"), "is the key file"},
      {"--hdd " + at("game.xdf") + " --fdd0 " + at("game.xdf"), "it is the hard-disk image"},
      {"--hdd " + at("game.xdf") + " --load-state " + at("game.xdf"), "is the state file"},
      {"--hdd " + at("disk.hdf") + " --hdd 3:" + at("disk.hdf"),
       "--hdd 3:" + (dir / "disk.hdf").string() + ": the hard-disk image is the image of unit 0 already"},
  };
  for (const auto& c : cases) expect_unchanged(c.args, 1, c.message);
}

// A run stopped by SIGINT or SIGTERM ends after its frame: the disk the X68000 changed is written
// back, the WAV has the header of the sound it holds, and the exit status says which signal came.
TEST_F(RunnerProgram, AStopRequestSavesTheDiskAndTheSound) {
  if (std::string(BOOTDISK_FILE).empty()) GTEST_SKIP() << "the open boot ROM was not built (no m68k cross tools)";
  // The expected bytes come from the built disk itself, so the test does not depend on its exact
  // contents.
  const Bytes original = contents(BOOTDISK_FILE);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // The image is copied afresh for each signal, because the boot disk changes it and the second
    // round must not pass on the first one's write.
    const fs::path image = put("boot.xdf", original), wav = dir / "sound.wav", log = dir / "log.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::freopen(log.c_str(), "w", stdout);
      std::freopen(log.c_str(), "a", stderr);
      ::execl(PELKORA_RUN_EXE, PELKORA_RUN_EXE, "--ipl", OPENIPL_FILE, "--cgrom", (fs::path(PELKORA_PROGRAM_DIR) / "CGROM.TMP").c_str(),
              "--seconds", "36000", "--fdd0", image.c_str(), "--wav", wav.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Two emulated seconds of sound in the new file the run holds open in the folder, named or
    // not yet: the boot disk has written by then.
    const fs::path open_files = "/proc/" + std::to_string(child) + "/fd";
    // Sizes are read through the /proc links, which lead to the open file itself, so this works
    // even while the sound file has no name. The image and the log lie in the same folder and must
    // be left out, since a large image would look like enough sound. Error codes are used instead
    // of exceptions because the child may close a descriptor between listing and reading it.
    const auto sound_written = [&] {
      std::error_code ec;
      for (fs::directory_iterator it(open_files, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = fs::read_symlink(it->path(), ec).string();
        if (!ec && name.starts_with(dir.string() + "/") && name != image.string() && name != log.string() &&
            fs::file_size(it->path(), ec) > 44 + 2 * 192000)
          return true;
      }
      return false;
    };
    int status = 0;
    bool exited = false;
    // With at least 2 ms between tries the limit is two minutes or more, which leaves time for a
    // slow computer.
    for (int i = 0; i < 60000 && !sound_written() && !exited; ++i) {
      exited = ::waitpid(child, &status, WNOHANG) == child;
      ::usleep(2000);
    }
    ASSERT_FALSE(exited) << "the run ended by itself: " << contents(log).size() << " bytes of output in " << log;
    ::kill(child, signal);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const Bytes said = contents(log);
    const std::string output(said.begin(), said.end());
    ASSERT_TRUE(WIFEXITED(status)) << output;
    // That is 130 for SIGINT and 143 for SIGTERM, the numbers a shell reports for these signals.
    // The process still has to exit normally, or WIFEXITED above fails.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << output;
    EXPECT_NE(output.find(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos) << output;

    const Bytes sound = contents(wav);
    ASSERT_GT(sound.size(), 44u + 2 * 192000);
    const auto le32 = [&](size_t at) { return u32(sound[at]) | u32(sound[at + 1]) << 8 | u32(sound[at + 2]) << 16 | u32(sound[at + 3]) << 24; };
    EXPECT_EQ(std::string(sound.begin(), sound.begin() + 4), "RIFF");
    // The RIFF length at byte 4 leaves out its own 8 bytes, and the data length at byte 40 leaves
    // out the 44-byte header. Both depend on the final size, so they must be filled in when the
    // stop comes.
    EXPECT_EQ(le32(4), sound.size() - 8);
    EXPECT_EQ(le32(40), sound.size() - 44);
    // One frame of sound is 800 * 4 = 3200 bytes; a remainder would mean the run stopped in the
    // middle of a frame.
    EXPECT_EQ((sound.size() - 44) % (800 * 4), 0u) << "whole frames of sound";

    const Bytes after = contents(image);
    ASSERT_EQ(after.size(), original.size());
    // The boot disk copies its fourth 1024-byte block over its eighth, so bytes 7168 to 8191 of
    // the file must now equal the original's 3072 to 4095.
    EXPECT_TRUE(std::equal(after.begin() + 7 * 1024, after.begin() + 8 * 1024, original.begin() + 3 * 1024))
        << "the sector the disk wrote is in its file";
    // No temporary file may stay behind under its working name.
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find("pelkora-new"), std::string::npos) << e.path();
    // The second round must find no sound file from the first.
    fs::remove(wav);
  }
}

// As a user who may not write the image, though its owner may and the folder lets anyone make
// files: the disk goes in write-protected and its file keeps its bytes and its owner.
TEST_F(RunnerProgram, AnImageTheUserMayNotWriteStaysTheOwners) {
  if (std::string(BOOTDISK_FILE).empty()) GTEST_SKIP() << "the open boot ROM was not built (no m68k cross tools)";
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the superuser to become another user";
  // Anyone may create and rename files here, so replacing the image by a new file would succeed
  // even for a user who may not write to it. The program has to respect the file's own
  // permissions.
  fs::permissions(dir, fs::perms::all);
  const Bytes original = contents(BOOTDISK_FILE);
  const fs::path image = put("boot.xdf", original), log = dir / "log.txt";
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) ::_exit(126);
    // The group goes first: once the user ID is given up, the process no longer has the right to
    // change its group. The log is opened before both, while the child is still the superuser.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    ::execl(PELKORA_RUN_EXE, PELKORA_RUN_EXE, "--ipl", OPENIPL_FILE, "--cgrom",
            (fs::path(PELKORA_PROGRAM_DIR) / "CGROM.TMP").c_str(), "--seconds", "1.5", "--fdd0", image.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const Bytes said = contents(log);
  const std::string output(said.begin(), said.end());
  ASSERT_TRUE(WIFEXITED(status)) << output;
  // These are the child's own codes for a failed set-up and a failed exec, so the program never
  // ran and there is nothing to judge.
  if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)
    GTEST_SKIP() << "the user nobody cannot run the build's programs here: " << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  // The same boot disk writes a sector in the stop test, so unchanged bytes here mean that the
  // write was kept out of the file.
  EXPECT_EQ(contents(image), original);
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  // The superuser made the image, so its owner is 0. A replacement made by the child would belong
  // to 65534.
  EXPECT_EQ(st.st_uid, 0u) << "the image still belongs to its owner";
}

// The texts are matched with their spacing, so a change to the layout of the option list must be
// made here too.
TEST_F(RunnerProgram, HelpNamesTheOptions) {
  const ProgramRun r = run_program(PELKORA_RUN_EXE, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("--frames N           run N steps of 1/60 s"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--pictures N"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--version"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--save-state-at FRAME:FILE"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--hdd N:IMAGE"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--fdd0 IMAGE, --fdd1 IMAGE"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("state, --fdd0 and --fdd1 must name the state's own files"), std::string::npos) << r.output;
}

TEST_F(RunnerProgram, TellsItsVersion) {
  const ProgramRun r = run_program(PELKORA_RUN_EXE, "--version");
  EXPECT_EQ(r.status, 0);
  // regex_match has to cover the whole output, so nothing may be printed before or after the
  // version.
  EXPECT_TRUE(std::regex_match(r.output, std::regex(R"(pelkora-run \d+\.\d+\.\d+\n)"))) << r.output;
}

// Steps are 1/60 s of emulated time; --pictures counts what the X68000 delivered instead.
TEST_F(RunnerProgram, RunsUntilTheGivenNumberOfPictures) {
  ProgramRun r = run("--pictures 7");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(", 7 frames delivered,"), std::string::npos) << r.output;
  // The limits exclude each other even when their numbers agree, since 7 steps need not deliver 7
  // pictures.
  r = run("--pictures 7 --frames 7");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("give one of --frames, --seconds and --pictures"), std::string::npos) << r.output;
  EXPECT_EQ(run("--pictures 0").status, 2);
}

}  // namespace
