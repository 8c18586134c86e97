/*
 * Checks the INI profile through real files in a temporary folder: parsing, plain and checked
 * reads, refused values, and saving. Tests of reading write raw bytes and load them, so they see
 * exactly what stands on disk. Tests of writing go the other way, setting values, saving, then
 * loading into a second profile, so that nothing remembered in memory can hide a loss in the file.
 */
#include "host/profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "temp_dir.h"

namespace {

// The result of load is ignored here, and p.ini is replaced on each call, so loops can share one
// TempDir.
Profile from_text(const std::string& text, TempDir& dir) {
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before load opens it. Binary mode keeps CR, LF and NUL as given.
  std::ofstream(dir.path / "p.ini", std::ios::binary) << text;
  Profile p;
  p.load(dir.path / "p.ini");
  return p;
}

TEST(Profile, ReadsSectionsAndKeysWithoutRegardToCase) {
  TempDir dir;
  // One text covers several rules: spaces around a key, the equals sign and the value are dropped,
  // one pair of quotes is taken off, and A in [Other] stays apart from A in [setting].
  Profile p = from_text("[Other]\r\nA=7\r\n[setting]\r\n  Screen_Size = 3 \r\nname= \"C:\\x y\" \r\nA=1\r\nA=2\r\n", dir);
  EXPECT_EQ(p.get_int("SETTING", "SCREEN_SIZE", 0), 3);
  EXPECT_EQ(p.get_string("SETTING", "NAME", ""), "C:\\x y");
  EXPECT_EQ(p.get_int("SETTING", "A", 0), 1) << "the first of two equal keys counts";
  EXPECT_EQ(p.get_int("OTHER", "a", 0), 7);
  EXPECT_EQ(p.get_int("SETTING", "MISSING", -5), -5);
  EXPECT_EQ(p.get_int("NOSECTION", "A", 9), 9);
}

TEST(Profile, IntegersAreTheLeadingSignedDecimalNumber) {
  struct Case {
    const char* value;
    // 0x80000000 is unsigned, 2147483648, and the cast turns it into the lowest i32, -2147483648.
    i32 expected;
  } cases[] = {{"-1", -1}, {"+12", 12}, {"42abc", 42}, {"abc", 0}, {"", 99}, {"2147483647", 2147483647},
               {"-2147483648", i32(0x80000000)}};
  TempDir dir;
  for (const Case& c : cases) {
    Profile p = from_text(std::string("[S]\nK=") + c.value + "\n", dir);
    // The default 99 comes back only for the empty value. "abc" is present but has no digits, so
    // it reads as 0.
    EXPECT_EQ(p.get_int("S", "K", 99), c.expected) << c.value;
  }
}

TEST(Profile, CheckedIntegersAreWholeNumbersThatFit) {
  struct Case {
    const char* value;
    Profile::IntRead read;
    // For bad and missing rows this is the 0 that the loop puts in value before the call.
    i32 expected;
  } cases[] = {{"-1", Profile::IntRead::number, -1},          {"+12", Profile::IntRead::number, 12},
               {" 7 ", Profile::IntRead::number, 7},          {"2147483647", Profile::IntRead::number, 2147483647},
               {"-2147483648", Profile::IntRead::number, i32(0x80000000)},
               {"2147483648", Profile::IntRead::bad, 0},      {"99999999999999999999", Profile::IntRead::bad, 0},
               {"42abc", Profile::IntRead::bad, 0},           {"abc", Profile::IntRead::bad, 0},
               {"+-1", Profile::IntRead::bad, 0},             {"", Profile::IntRead::missing, 0}};
  TempDir dir;
  for (const Case& c : cases) {
    Profile p = from_text(std::string("[S]\nK=") + c.value + "\n", dir);
    i32 value = 0;
    // 2147483648 is one above the largest i32 and so is bad rather than wrapped or clamped.
    // Trailing text, which get_int ignores, is bad here too.
    EXPECT_EQ(p.get_checked_int("S", "K", &value), c.read) << c.value;
    EXPECT_EQ(value, c.expected) << c.value;
  }
}

TEST(Profile, AFolderOrAPipeLoadsAsAnEmptyProfile) {
  TempDir dir;
  std::filesystem::create_directory(dir.path / "folder.ini");
  // Opening a pipe for reading normally waits for a writer, and none ever comes, so a load that
  // simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((dir.path / "pipe.ini").c_str(), 0644), 0);
  // One comment line of 1048577 bytes, a byte more than 1 MiB, is refused for its size alone.
  std::ofstream(dir.path / "big.ini") << std::string((1u << 20) + 1, ';');
  for (const char* name : {"folder.ini", "pipe.ini", "big.ini"}) {
    Profile p;
    std::string why;
    EXPECT_EQ(p.load(dir.path / name, &why), Profile::Load::unreadable) << name;
    EXPECT_TRUE(p.lines().empty()) << name;
    // Finding the prefix at position 0 means that the reason starts with the full path and a
    // space.
    EXPECT_EQ(why.rfind((dir.path / name).string() + " ", 0), 0u) << why;
  }
  Profile missing;
  EXPECT_EQ(missing.load(dir.path / "none.ini"), Profile::Load::missing);
}

TEST(Profile, WrittenStringsReadBackAsTheyWere) {
  TempDir dir;
  // Reading strips outer spaces and quotes, so saving has to protect values that carry their own.
  // The empty string must come back empty and not as the default.
  for (const char* value : {"plain", " leading", "trailing ", "\"quoted\"", "'single'", "\"", "a \"b\" c", ""}) {
    Profile p;
    p.set_string("S", "K", value);
    ASSERT_TRUE(p.save(dir.path / "p.ini"));
    Profile back;
    back.load(dir.path / "p.ini");
    EXPECT_EQ(back.get_string("S", "K", "missing"), value) << value;
  }
}

// Long values, paths above all, are kept whole however long; a value that would break the file
// into lines of its own (a line break, NUL or another control character) is never written, and
// one found in a file is never handed out.
TEST(Profile, LongValuesStayWholeAndControlCharactersAreRefusedOnWriteAndRead) {
  TempDir dir;
  std::string longest(300, 'a');
  // The three bytes of one UTF-8 character take positions 258 to 260 and the length stays 300. A
  // cut after 259 or 260 bytes would split the character.
  longest.replace(258, 3, "\xE3\x81\x82");
  const std::string very_long = "/" + std::string(4000, 'p') + ".hdf";
  for (const std::string& value : {longest, very_long}) {
    Profile p;
    ASSERT_TRUE(p.set_string("S", "K", value));
    ASSERT_TRUE(p.save(dir.path / "long.ini"));
    Profile back;
    ASSERT_EQ(back.load(dir.path / "long.ini"), Profile::Load::read);
    EXPECT_EQ(back.get_string("S", "K", ""), value);
  }
  // The explicit length 3 keeps the NUL inside the string; without it the text would end at "a".
  for (const std::string& bad : {std::string("a\nK2=v"), std::string("a\rb"), std::string("a\0b", 3), std::string("\x01"),
                                std::string("a\x7F"), std::string("tab\there"), std::string("end\n")}) {
    SCOPED_TRACE(testing::PrintToString(bad));
    Profile p = from_text("[S]\r\nK=old\r\n", dir);
    EXPECT_FALSE(Profile::storable(bad));
    EXPECT_FALSE(p.set_string("S", "K", bad));
    EXPECT_FALSE(p.set_string("S", "NEW", bad));
    EXPECT_EQ(p.lines(), (std::vector<std::string>{"[S]", "K=old"})) << "nothing changed";
    // The bad value is written straight into the file, past set_string, to test the reading side
    // by itself.
    const Profile read = from_text("[S]\nK=" + bad + "\n", dir);
    std::string value = "untouched";
    const Profile::StringRead r = read.get_checked_string("S", "K", &value);
    // A line feed ends the line: what stands before it is an ordinary value.
    if (bad.find('\n') != std::string::npos) {
      EXPECT_EQ(r, Profile::StringRead::text);
      EXPECT_EQ(value, bad.substr(0, bad.find('\n')));
    } else {
      EXPECT_EQ(r, Profile::StringRead::bad);
      EXPECT_EQ(value, "untouched");
      EXPECT_EQ(read.get_string("S", "K", "fallback"), "fallback");
    }
  }
}

TEST(Profile, WritesKeepOtherLinesAndAddMissingSectionsAndKeys) {
  TempDir dir;
  Profile p = from_text("; comment\r\n[Other]\r\nX=1\r\n\r\n[SETTING]\r\nA=1\r\n", dir);
  // The key is found whatever its case, but the line is rewritten with the caller's spelling, so
  // A=1 becomes a=-3. Y goes right after X=1, before the blank line that closes its section.
  p.set_int("setting", "a", -3);
  p.set_int("Other", "Y", 2);
  p.set_string("NEW", "K", "v");
  ASSERT_TRUE(p.save(dir.path / "out.ini"));
  std::ifstream in(dir.path / "out.ini", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "; comment\r\n[Other]\r\nX=1\r\nY=2\r\n\r\n[SETTING]\r\na=-3\r\n[NEW]\r\nK=v\r\n");
}

TEST(Profile, AFailedSaveLeavesTheOldFile) {
  TempDir dir;
  std::ofstream(dir.path / "p.ini") << "[S]\nK=1\n";
  // A file its owner made read-only is not replaced, whoever runs the test.
  std::filesystem::permissions(dir.path / "p.ini", std::filesystem::perms::owner_read);
  // This profile never loads the file, so a 1 read back at the end can only come from the old
  // contents.
  Profile p;
  p.set_int("S", "K", 2);
  std::string why;
  EXPECT_FALSE(p.save(dir.path / "p.ini", &why));
  EXPECT_NE(why.find("p.ini"), std::string::npos) << why;
  std::filesystem::permissions(dir.path / "p.ini", std::filesystem::perms::owner_all);
  Profile back;
  back.load(dir.path / "p.ini");
  EXPECT_EQ(back.get_int("S", "K", 0), 1);
}

}  // namespace
