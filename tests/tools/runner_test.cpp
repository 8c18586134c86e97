// The runner's logic: options, ROM search, key files and the key matrix, PNG and WAV files.

#include <png.h>

#include <cstring>
#include <map>

#include "clock.h"
#include "core/machine.h"
#include "keys.h"
#include "options.h"
#include "picture.h"
#include "roms.h"
#include "test_support.h"

namespace {


// ---- options

struct BadOptions {
  // The arguments as typed, without the program's name.
  std::vector<std::string> args;
  const char* message;  // part of the error
};

// Each command line must fail with a message that contains the given part. The parts are kept
// short so that the rest of the wording can change freely.
TEST(RunnerOptions, BadOptionsAreRefusedWithAMessage) {
  // Some cases need a second look. 99999999999 is a number but does not fit in 32 bits, and nan
  // and 1e300 are valid floating-point texts that make no usable length. In the case of three hard
  // disks, b.hdf has no unit and goes to the one after 1, which is 2, so "2:c.hdf" finds its unit
  // taken.
  const BadOptions cases[] = {
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "x"}, "--frames x"},
      {{"--frames", "-1"}, "--frames -1"},
      {{"--frames", "99999999999"}, "--frames 99999999999"},
      {{"--seconds", "abc"}, "--seconds abc"},
      {{"--seconds", "-1"}, "--seconds -1"},
      {{"--seconds", "nan"}, "--seconds nan"},
      {{"--seconds", "1e300"}, "too long"},
      {{"--clock", "12"}, "10, 16 or 24"},
      {{"--ram", "1"}, "2 to 12"},
      {{"--ram", "13"}, "2 to 12"},
      {{"--ram", "4.5"}, "2 to 12"},
      {{"--type-at", "soon"}, "--type-at soon"},
      {{"--frobnicate", "1"}, "unknown option --frobnicate"},
      {{"IPLROM.DAT"}, "unexpected argument IPLROM.DAT"},
      {{"--frames", "10", "--seconds", "1"}, "one of --frames, --seconds and --pictures"},
      {{"--pictures", "10", "--screenshot-at", "5:a.png"}, "--screenshot-at and --save-state-at count steps"},
      {{"--write-sram"}, "--write-sram needs --sram"},
      {{"--screenshot-at", "5"}, "FRAME:FILE.png"},
      {{"--screenshot-at", "x:a.png"}, "FRAME:FILE.png"},
      {{"--screenshot-at", "5:"}, "FRAME:FILE.png"},
      {{"--frames", "10", "--screenshot-at", "11:a.png"}, "only 10 frames"},
      {{"--hdd", "16:a.hdf"}, "unit of 0 to 15"},
      {{"--hdd", "2:"}, "unit of 0 to 15"},
      {{"--hdd", "1:a.hdf", "--hdd", "b.hdf", "--hdd", "2:c.hdf"}, "unit 2 has the image b.hdf already"},
      {{"--create-hdd", "30", "a.hdf"}, "10, 20 or 40"},
      {{"--create-hdd", "10"}, "--create-hdd needs a value"},
      {{"--create-hdd", "10", "a.hdf", "--frames", "1"}, "give it alone"},
  };
  for (const BadOptions& c : cases) {
    // Fresh options for each case, so nothing taken before one refusal can affect the next.
    RunnerOptions o;
    std::string error;
    EXPECT_FALSE(runner_parse_options(c.args, o, error)) << c.args[0];
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
}

TEST(RunnerOptions, GoodOptionsAreTaken) {
  RunnerOptions o;
  std::string error;
  // No arguments at all is a valid command line and gives the defaults checked below.
  ASSERT_TRUE(runner_parse_options({}, o, error)) << error;
  EXPECT_EQ(o.frames, 60u);
  EXPECT_EQ(o.cpu_clock, 16666667u);
  EXPECT_EQ(o.ram_mb, 2u);
  EXPECT_FALSE(o.real_time);

  // 2.5 seconds at 60 frames each make 150 frames. A screenshot at 150 is still allowed, while the
  // refused cases have one at 11 of 10: the last number allowed is the frame count itself. Only
  // the first colon divides frame from file, so "150:C:/last.png" keeps its drive letter.
  ASSERT_TRUE(runner_parse_options({"--seconds", "2.5", "--clock", "24", "--ram", "12", "--real-time", "--rom-dir",
                                    "roms", "--screenshot-at", "0:first.png", "--screenshot-at", "150:C:/last.png",
                                    "--type", "abc", "--type", "def", "--sram", "s.dat", "--write-sram"},
                                   o, error))
      << error;
  EXPECT_EQ(o.frames, 150u);
  EXPECT_EQ(o.cpu_clock, 24000000u);
  EXPECT_EQ(o.ram_mb, 12u);
  EXPECT_TRUE(o.real_time);
  EXPECT_EQ(o.rom_dir, "roms");
  ASSERT_EQ(o.screenshots_at.size(), 2u);
  EXPECT_EQ(o.screenshots_at[0].frame, 0u);
  EXPECT_EQ(o.screenshots_at[1].frame, 150u);
  EXPECT_EQ(o.screenshots_at[1].path, "C:/last.png");
  // A repeated --type adds a text and keeps the order; it does not replace the one before.
  EXPECT_EQ(o.type_texts, (std::vector<std::string>{"abc", "def"}));
  EXPECT_TRUE(o.write_sram);

  RunnerOptions p;
  // --no-wait after --real-time turns the waiting off again. Zero frames is a valid length, not a
  // missing one.
  ASSERT_TRUE(runner_parse_options({"--real-time", "--no-wait", "--clock", "10", "--frames", "0"}, p, error));
  EXPECT_FALSE(p.real_time);
  EXPECT_EQ(p.cpu_clock, 10000000u);
  EXPECT_EQ(p.frames, 0u);
}

TEST(RunnerOptions, HardDisksGoToTheNextUnitOrTheOneNamed) {
  RunnerOptions o;
  std::string error;
  // A disk without a unit goes to the one after the disk before it: a to 0, b to 1, c to 5 by its
  // number, then d to 6. A number before the first colon is the unit and the rest is the name,
  // even with another colon in it, as in "e:f.hdf".
  ASSERT_TRUE(runner_parse_options({"--hdd", "a.hdf", "--hdd", "b.hdf", "--hdd", "5:c.hdf", "--hdd", "C:/d.hdf",
                                    "--hdd", "3:e:f.hdf"},
                                   o, error))
      << error;
  EXPECT_EQ(o.hdd[0], "a.hdf");
  EXPECT_EQ(o.hdd[1], "b.hdf");
  EXPECT_EQ(o.hdd[3], "e:f.hdf");
  EXPECT_EQ(o.hdd[5], "c.hdf");
  EXPECT_EQ(o.hdd[6], "C:/d.hdf") << "a drive letter is no unit";
  // Unit 2 stays free although d.hdf came without a unit: the count goes on from the last disk and
  // does not return to fill gaps.
  EXPECT_EQ(o.hdd[2], "");

  RunnerOptions c;
  // This option takes two values, the size in megabytes and then the file.
  ASSERT_TRUE(runner_parse_options({"--create-hdd", "40", "new.hdf"}, c, error)) << error;
  EXPECT_EQ(c.create_hdd, "new.hdf");
  EXPECT_EQ(c.create_hdd_size, HddSize::Mb40);
}

// ---- ROM search

using RomSearch = TempDir;

// Looks for the IPL and the CGROM separately, each through its own list of names. A file that is
// too short is passed over for the next name, and one that is too long is still taken.
TEST_F(RomSearch, TakesTheFirstGoodFileOfEachListInOrder) {
  const struct {
    const char* what;
    // The files to make, with their sizes. Their order here does not decide which one is found,
    // only which fill byte each gets.
    std::vector<std::pair<const char*, size_t>> files;
    const char* ipl;
    const char* cgrom;
  } cases[] = {
      {"all present", {{"IPLROM.DAT", IPL_SIZE}, {"IPLROMXV.DAT", IPL_SIZE}, {"IPLROMCO.DAT", IPL_SIZE},
                       {"IPLROM30.DAT", IPL_SIZE}, {"CGROM.DAT", CGROM_SIZE}, {"CGROM.TMP", CGROM_SIZE}},
       "IPLROM.DAT", "CGROM.DAT"},
      {"only the last IPL", {{"IPLROM30.DAT", IPL_SIZE}, {"CGROM.TMP", CGROM_SIZE}}, "IPLROM30.DAT", "CGROM.TMP"},
      {"a user's IPL before the open one", {{"OPENIPL.DAT", IPL_SIZE}, {"IPLROM30.DAT", IPL_SIZE},
                                            {"CGROM.TMP", CGROM_SIZE}},
       "IPLROM30.DAT", "CGROM.TMP"},
      {"the open IPL alone", {{"OPENIPL.DAT", IPL_SIZE}, {"CGROM.TMP", CGROM_SIZE}}, "OPENIPL.DAT", "CGROM.TMP"},
      {"short files are passed over", {{"IPLROM.DAT", IPL_SIZE - 1}, {"IPLROMXV.DAT", IPL_SIZE},
                                       {"CGROM.DAT", 100}, {"CGROM.TMP", CGROM_SIZE}},
       "IPLROMXV.DAT", "CGROM.TMP"},
      {"longer files are good", {{"IPLROMCO.DAT", IPL_SIZE + 5}, {"CGROM.DAT", CGROM_SIZE + 1}}, "IPLROMCO.DAT",
       "CGROM.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One temporary folder serves all the cases, so files of the case before have to go or they
    // would be found again.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::map<std::string, unsigned char> fills;
    for (const auto& [name, size] : c.files) {
      // Each file gets a fill byte of its own, 1 for the first, 2 for the second and so on, so the
      // loaded bytes show which file they came from. In the case of short files IPLROMXV.DAT is
      // the second, so the IPL must be all 2.
      const unsigned char fill = u8(fills.size() + 1);
      put(name, size, fill);
      fills[name] = fill;
    }
    RomFiles roms;
    std::string error;
    ASSERT_TRUE(rom_load(dir, "", "", roms, error)) << error;
    EXPECT_EQ(roms.ipl_path, dir / c.ipl);
    EXPECT_EQ(roms.cgrom_path, dir / c.cgrom);
    // The result has exactly the ROM's size even when the file is longer: from IPLROMCO.DAT with 5
    // bytes too many, only the first IPL_SIZE are kept.
    EXPECT_EQ(roms.ipl, std::vector<u8>(IPL_SIZE, fills[c.ipl]));
    EXPECT_EQ(roms.cgrom, std::vector<u8>(CGROM_SIZE, fills[c.cgrom]));
  }
}

TEST_F(RomSearch, NamesEveryFileAndTheSizeWhenNoneIsGood) {
  put("IPLROMXV.DAT", 1000, 0);
  // A folder with a ROM's name must be reported as a folder, not as a missing or short file.
  fs::create_directories(dir / "IPLROM30.DAT");
  RomFiles roms;
  std::string error;
  EXPECT_FALSE(rom_load(dir, "", "", roms, error));
  // One message has to tell what was wrong with each of these names and which size was expected,
  // so that the user can put it right in one go.
  for (const char* part : {"no IPL ROM in", "IPLROM.DAT is missing", "IPLROMXV.DAT has 1000 bytes",
                           "IPLROMCO.DAT is missing", "IPLROM30.DAT is a folder", "131072 bytes"})
    EXPECT_NE(error.find(part), std::string::npos) << part << " not in: " << error;

  // With a good IPL in place, the CGROM is now what fails. Two bytes short of 786432 gives the
  // 786430 in the message.
  put("IPLROM.DAT", IPL_SIZE, 0);
  put("CGROM.TMP", CGROM_SIZE - 2, 0);
  EXPECT_FALSE(rom_load(dir, "", "", roms, error));
  for (const char* part : {"no CGROM in", "CGROM.DAT is missing", "CGROM.TMP has 786430 bytes", "786432 bytes"})
    EXPECT_NE(error.find(part), std::string::npos) << part << " not in: " << error;
}

TEST_F(RomSearch, GivenFilesComeBeforeTheFolder) {
  // Four different fills, so the first byte of each ROM is enough to tell which file was read.
  put("IPLROM.DAT", IPL_SIZE, 1);
  put("CGROM.DAT", CGROM_SIZE, 2);
  const fs::path ipl = put("mine.ipl", IPL_SIZE, 3);
  const fs::path cgrom = put("mine.cg", CGROM_SIZE, 4);
  RomFiles roms;
  std::string error;
  ASSERT_TRUE(rom_load(dir, ipl.string(), cgrom.string(), roms, error)) << error;
  EXPECT_EQ(roms.ipl[0], 3);
  EXPECT_EQ(roms.cgrom[0], 4);

  // A good IPLROM.DAT is still in the folder, but a file named by the user is never replaced by
  // another: a bad one ends the search with an error. The CGROM below follows the same rule.
  const fs::path short_ipl = put("short.ipl", 10, 0);
  EXPECT_FALSE(rom_load(dir, short_ipl.string(), "", roms, error));
  EXPECT_NE(error.find(short_ipl.string() + " has 10 bytes"), std::string::npos) << error;
  EXPECT_NE(error.find("131072"), std::string::npos) << error;
  EXPECT_FALSE(rom_load(dir, "", (dir / "none.cg").string(), roms, error));
  EXPECT_NE(error.find("none.cg is missing"), std::string::npos) << error;
}

// The built-in font stands in only where no CGROM file is there at all.
TEST_F(RomSearch, TheBuiltInCgromStandsInOnlyForAMissingFile) {
  put("IPLROM.DAT", IPL_SIZE, 1);
  // Filled with 9, which no file of this test uses.
  const std::vector<u8> built_in(CGROM_SIZE, 9);
  RomFiles roms;
  std::string error;
  ASSERT_TRUE(rom_load(dir, "", "", roms, error, built_in)) << error;
  EXPECT_EQ(roms.cgrom, built_in);
  // An empty path is how a caller can tell that the font did not come from a file.
  EXPECT_TRUE(roms.cgrom_path.empty());

  put("CGROM.TMP", CGROM_SIZE, 2);
  ASSERT_TRUE(rom_load(dir, "", "", roms, error, built_in)) << error;
  EXPECT_EQ(roms.cgrom[0], 2) << "a file beside the runner comes first";
  EXPECT_EQ(roms.cgrom_path, dir / "CGROM.TMP");

  // Cuts the file that was good a moment ago. CGROM.DAT is still missing, yet the short CGROM.TMP
  // is enough to keep the built-in font out.
  fs::resize_file(dir / "CGROM.TMP", 100);
  EXPECT_FALSE(rom_load(dir, "", "", roms, error, built_in)) << "a damaged file is told, not passed over";
  EXPECT_NE(error.find("CGROM.TMP has 100 bytes"), std::string::npos) << error;
  EXPECT_FALSE(rom_load(dir, "", (dir / "none.cg").string(), roms, error, built_in)) << "nor is a named one";
}

// ---- keys

TEST(RunnerKeys, KeyNamesAndCodes) {
  // Names count in capitals and small letters alike, and a code may be given in hexadecimal from
  // 0x01 to 0x7F. From 0x80 the top bit would make it a release, so such codes are refused like
  // unknown names, with -1.
  const std::pair<const char*, int> cases[] = {
      {"A", 0x1E},     {"a", 0x1E},    {"Z", 0x2A},     {"1", 0x02},  {"0", 0x0B},   {"SHIFT", 0x70},
      {"ctrl", 0x71},  {"ENTER", 0x1D}, {"KPENTER", 0x4E}, {"SPACE", 0x35}, {"ESC", 0x01}, {"F10", 0x6C},
      {"UP", 0x3C},    {"KP5", 0x48},  {"XF5", 0x59},   {"OPT2", 0x73}, {"0x1e", 0x1E}, {"0x7F", 0x7F},
      {"0x80", -1},    {"0x00", -1},   {"0x", -1},      {"0x1G", -1}, {"FOO", -1},   {"", -1},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(key_code(name), code) << name;
}

TEST(RunnerKeys, TypingPressesAndReleasesOneChangePerFrame) {
  std::vector<KeyChange> changes;
  std::string error;
  // Goes in as the frame of the first change and comes back as the first free one, so a further
  // text can follow on.
  u32 frame = 10;
  ASSERT_TRUE(keys_type("aB", frame, changes, error)) << error;
  // A release is the key's code with 0x80 added: A is 0x1E down and 0x9E up. The capital B is
  // wrapped in SHIFT, so 0x70 goes down before 0x2E and comes up as 0xF0 after 0xAE.
  const std::vector<std::pair<u32, u8>> expected = {{10, 0x1E}, {11, 0x9E}, {12, 0x70},
                                                    {13, 0x2E}, {14, 0xAE}, {15, 0xF0}};
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(changes[i].frame, expected[i].first) << i;
    EXPECT_EQ(changes[i].byte, expected[i].second) << i;
  }
  EXPECT_EQ(frame, 16u);
}

TEST(RunnerKeys, TypedCharactersFollowTheX68000Keyboard) {
  // These are keys of the X68000 layout, where "@" needs no SHIFT and "=" does. The yen sign takes
  // two bytes in UTF-8 and shares its key with the backslash, so typing must read whole
  // characters, not single bytes.
  const struct {
    const char* text;
    u8 code;
    bool shift;
  } cases[] = {
      {"\\", 0x0E, false}, {"¥", 0x0E, false}, {"|", 0x0E, true}, {"_", 0x34, false}, {"@", 0x1B, false},
      {"`", 0x1B, true},   {"*", 0x28, true},  {"+", 0x27, true}, {"=", 0x0C, true},  {"\"", 0x03, true},
      {" ", 0x35, false},  {"\n", 0x1D, false},
  };
  for (const auto& c : cases) {
    std::vector<KeyChange> changes;
    std::string error;
    u32 frame = 0;
    ASSERT_TRUE(keys_type(c.text, frame, changes, error)) << c.text << ": " << error;
    // Key down and key up make two changes, and SHIFT around them two more. With SHIFT the key
    // itself is therefore at index 1, after SHIFT has gone down.
    ASSERT_EQ(changes.size(), c.shift ? 4u : 2u) << c.text;
    EXPECT_EQ(changes[c.shift ? 1 : 0].byte, c.code) << c.text;
    EXPECT_EQ(changes[0].byte, c.shift ? 0x70 : c.code) << c.text;
  }
  // A letter without a key, a byte that is not valid UTF-8 by itself, and a carriage return. The
  // "a" in front can be typed, so the refusal has to come in the middle of a text.
  for (const char* bad : {"é", "\x80", "\r"}) {
    std::vector<KeyChange> changes;
    std::string error;
    u32 frame = 0;
    EXPECT_FALSE(keys_type(std::string("a") + bad, frame, changes, error)) << bad;
    EXPECT_NE(error.find("cannot type"), std::string::npos) << error;
  }
}

TEST(RunnerKeys, KeyFilesAreReadInFrameOrder) {
  // Mixes both kinds of line ends, a blank line, comments, leading spaces and frames out of order,
  // all of which a key file written by hand may have.
  const std::string file =
      "# boot, then type\r\n"
      "\n"
      "120 down SHIFT\r\n"
      "  100 down a   # a comment\n"
      "121 up SHIFT\n"
      "100 up 0x1E\n"
      "200 type hi\n";
  std::vector<KeyChange> changes;
  std::string error;
  ASSERT_TRUE(keys_parse(file, "k.txt", changes, error)) << error;
  // Changes are sorted by frame, but those of one frame keep the order of the file: A goes down
  // and then up, both at frame 100. A sort that swapped equals would leave the key held down. The
  // text "hi" then takes frames 200 to 203.
  const std::vector<std::pair<u32, u8>> expected = {{100, 0x1E}, {100, 0x9E}, {120, 0x70}, {121, 0xF0},
                                                    {200, 0x23}, {201, 0xA3}, {202, 0x18}, {203, 0x98}};
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(changes[i].frame, expected[i].first) << i;
    EXPECT_EQ(changes[i].byte, expected[i].second) << i;
  }
}

TEST(RunnerKeys, BadKeyFileLinesAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"10 down A\nsoon down A\n", "k.txt:2: a line starts with a frame number"},
      {"10 press A\n", "k.txt:1: expected down, up or type"},
      {"10 down\n", "k.txt:1: down needs a key"},
      {"\n\n10 up NOKEY\n", "k.txt:3: no X68000 key is called \"NOKEY\""},
      {"10 down A B\n", "k.txt:1: unexpected \"B\""},
      {"10 type\n", "k.txt:1: type needs a text"},
      {"10 type ü\n", "k.txt:1: cannot type"},
      {"-5 down A\n", "k.txt:1: a line starts with a frame number"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<KeyChange> changes;
    std::string error;
    EXPECT_FALSE(keys_parse(text, "k.txt", changes, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << "got: " << error;
  }
}

// ---- PNG and WAV

using RunnerFiles = TempDir;

TEST_F(RunnerFiles, ThePngHoldsTheVisiblePictureOnly) {
  FrameBuffer* frame = frame_buffer_create(768);
  ASSERT_NE(frame, nullptr);
  // The visible picture is a small part of the buffer. Pixels are written far beyond it below, so
  // a writer that used the buffer's size in place of these would give a wrong image.
  frame->width = 256;
  frame->height = 240;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 768; ++x) {
      // Red is x, green is y and blue their sum, each cut to a byte, so swapped colours or shifted
      // rows show up. The point 17, 100 must read back as 17, 100, 117.
      const u32 pixel = 0xFF000000u | u32(x & 0xFF) << 16 | u32(y & 0xFF) << 8 | u32((x + y) & 0xFF);
      // Rows are a stride apart, counted in bytes, which need not be the width times 4.
      std::memcpy(frame->pixels + y * frame->stride + x * 4, &pixel, 4);
    }
  std::string error;
  const fs::path path = dir / "shot.png";
  ASSERT_TRUE(png_write_frame(path.string(), *frame, {}, error)) << error;
  frame_buffer_destroy(frame);

  const PngImage image = read_png(path);
  ASSERT_EQ(image.width, 256u);
  ASSERT_EQ(image.height, 240u);
  // The PNG has no alpha, so a pixel takes 3 bytes in a row, not the 4 of the buffer.
  EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(image.bit_depth, 8);
  // Three corners of the visible picture and a point inside it. At 255, 239 the sum 494 wraps, so
  // blue is 238.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {255, 0}, {17, 100}, {255, 239}}) {
    const unsigned char* p = &image.rows[y][x * 3];
    EXPECT_EQ(p[0], x & 0xFF) << x << "," << y;
    EXPECT_EQ(p[1], y & 0xFF) << x << "," << y;
    EXPECT_EQ(p[2], (x + y) & 0xFF) << x << "," << y;
  }
}

TEST_F(RunnerFiles, UnwritableFilesAreReported) {
  FrameBuffer* frame = frame_buffer_create(768);
  std::string error;
  // The folder "none" does not exist, so neither the picture nor the sound file can be created.
  EXPECT_FALSE(png_write_frame((dir / "none" / "shot.png").string(), *frame, {}, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  frame_buffer_destroy(frame);
  WavFile wav;
  // Emptied first, or the message of the picture would satisfy the check of the sound file.
  error.clear();
  EXPECT_FALSE(wav_open(wav, (dir / "none" / "sound.wav").string(), {}, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // Closing a WAV that could not be opened is no error, so a caller may close it without asking
  // first.
  EXPECT_TRUE(wav_close(wav, error));
}

// Reads a little-endian number, starting at its highest byte: 80 BB 00 00 gives 0, 0, BB and then
// BB80, which is 48000. at() throws beyond the end, so a short file fails the test and does not
// read stray memory.
u32 le(const Bytes& b, size_t at, int bytes) {
  u32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

TEST_F(RunnerFiles, TheWavIs48000HzStereo16BitWithItsSizes) {
  std::vector<StereoFrame16> sound(800);
  // Left counts up and right counts down from -1, so the two are never equal and swapped channels
  // would be noticed.
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = {i16(i), i16(-1 - i16(i))};
  WavFile wav;
  std::string error;
  const fs::path path = dir / "sound.wav";
  ASSERT_TRUE(wav_open(wav, path.string(), {}, error)) << error;
  ASSERT_TRUE(wav_append(wav, sound.data(), sound.size(), error)) << error;
  // A second, shorter append checks that the sizes in the header cover both, 810 frames in all,
  // and not just the last.
  ASSERT_TRUE(wav_append(wav, sound.data(), 10, error)) << error;
  // The header is checked only after closing, when its sizes have to be final.
  ASSERT_TRUE(wav_close(wav, error)) << error;

  const Bytes b = contents(path);
  // 810 frames of two 16-bit samples make 3240 bytes; with the 44 of the header the file has 3284.
  const u32 data = 810 * 4;
  ASSERT_EQ(b.size(), 44 + data);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // RIFF counts what follows its own 8 bytes of name and size: 3284 less 8 is 3276, or 36 plus the
  // data.
  EXPECT_EQ(le(b, 4, 4), 36 + data);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le(b, 16, 4), 16u);
  EXPECT_EQ(le(b, 20, 2), 1u);       // PCM
  EXPECT_EQ(le(b, 22, 2), 2u);       // stereo
  EXPECT_EQ(le(b, 24, 4), 48000u);
  EXPECT_EQ(le(b, 28, 4), 192000u);  // bytes per second
  EXPECT_EQ(le(b, 32, 2), 4u);
  EXPECT_EQ(le(b, 34, 2), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le(b, 40, 4), data);
  EXPECT_EQ(le(b, 44 + 5 * 4, 2), 5u);          // left of frame 5
  EXPECT_EQ(le(b, 44 + 5 * 4 + 2, 2), 0xFFFAu);  // right of frame 5: -6
  // Frames 0 to 799 are the first append, so 805 is frame 5 of the second and holds 5 again.
  EXPECT_EQ(le(b, 44 + 805 * 4, 2), 5u);         // the second append follows the first
}

}  // namespace

// ---- Fixed real-time clock

TEST(RunnerClock, StartsAtTheGivenTimeAndRunsWithEmulatedSeconds) {
  const struct {
    const char* start;
    // Frames emulated since the start, 60 to the second. After 59 the clock still shows the second
    // it began with; the 60th moves it on.
    u64 frames;
    // The weekday counts from Sunday as 0, like tm_wday. The cases pass through a leap day and a
    // year's end: 120 frames after 23:59:59 on 31 December 2023 it is 00:00:01 on Monday, 1
    // January.
    int year, month, day, hour, minute, second, weekday;
  } cases[] = {
      {"2024-03-10 21:07:45", 0, 2024, 3, 10, 21, 7, 45, 0},
      {"2024-03-10 21:07:45", 59, 2024, 3, 10, 21, 7, 45, 0},
      {"2024-03-10 21:07:45", 60, 2024, 3, 10, 21, 7, 46, 0},
      {"2024-02-28 23:59:59", 60, 2024, 2, 29, 0, 0, 0, 4},
      {"2023-12-31 23:59:59", 120, 2024, 1, 1, 0, 0, 1, 1},
      {"1980-01-01 00:00:00", 0, 1980, 1, 1, 0, 0, 0, 2},
  };
  for (const auto& c : cases) {
    u64 frames = c.frames;
    // The clock keeps a pointer to the frame count, so the counter has to outlive it. The start of
    // 0 is a placeholder that clock_parse fills in.
    RunnerClock clock{0, &frames};
    ASSERT_TRUE(clock_parse(c.start, clock.start)) << c.start;
    std::tm t;
    clock_now(&clock, &t);
    EXPECT_EQ(t.tm_year + 1900, c.year) << c.start;
    EXPECT_EQ(t.tm_mon + 1, c.month) << c.start;
    EXPECT_EQ(t.tm_mday, c.day) << c.start;
    EXPECT_EQ(t.tm_hour, c.hour) << c.start;
    EXPECT_EQ(t.tm_min, c.minute) << c.start;
    EXPECT_EQ(t.tm_sec, c.second) << c.start;
    EXPECT_EQ(t.tm_wday, c.weekday) << c.start;
  }
}

TEST(RunnerClock, RefusesWhatIsNoDateAndTime) {
  i64 s;
  // Dates must exist and be complete: 29 February is refused in 2023, though 2024 has one, and so
  // is anything after the seconds. The years run from 1980 to 2079; the two cases at the edges lie
  // one second outside.
  for (const char* text : {"", "2024-03-10", "2024-03-10 21:07", "2024-02-30 00:00:00", "2023-02-29 00:00:00",
                           "1979-12-31 23:59:59", "2080-01-01 00:00:00", "2024-13-01 00:00:00",
                           "2024-03-10 24:00:00", "2024-03-10 21:07:45x"})
    EXPECT_FALSE(clock_parse(text, s)) << text;
}
