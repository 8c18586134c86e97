// The file-access layer: what an input may be, and what an output may replace.

#include "host/file_access.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "host/disk_file.h"
#include "temp_dir.h"
#include "tests/support/folder_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Exercises the reading and replacing of files on a real file system, in a temporary folder per
// test. Outputs are written to a new file beside the target and take its place on commit, so the
// tests look at both the target's bytes and the names left in the folder. Where a test needs a
// killed process, a lowered limit or another user, a forked child does that part and the parent
// judges its exit status and the files.
std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next step.
void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

TEST(FileAccess, InputsAreRegularFilesOfAPlausibleSize) {
  TempDir dir;
  put(dir.path / "ok.xdf", "image");
  fs::create_directory(dir.path / "folder");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0644), 0);
  // The link has an image's name but leads to a device that never ends; what counts is the file it
  // leads to.
  fs::create_symlink("/dev/zero", dir.path / "zero.xdf");
  std::ofstream(dir.path / "huge.xdf").close();
  // The size is 4294967296 + 1261568 = 4296228864. Cut to 32 bits it would be 1261568, a plausible
  // floppy size, so the check must use all 64 bits. Growing the file this way need not store the
  // bytes.
  fs::resize_file(dir.path / "huge.xdf", (u64(1) << 32) + 1261568);
  // One byte more than 16384.
  put(dir.path / "sram.dat", std::string(16385, 's'));
  const struct {
    const char* name;
    FileKind kind;
    const char* why;  // nullptr: read
  } cases[] = {
      {"ok.xdf", FileKind::floppy_image, nullptr},
      {"missing.xdf", FileKind::floppy_image, "is missing"},
      {"folder", FileKind::key_script, "is a folder"},
      {"pipe", FileKind::rom, "is not a regular file"},
      {"zero.xdf", FileKind::floppy_image, "is not a regular file"},
      {"huge.xdf", FileKind::floppy_image, "has 4296228864 bytes, more than a floppy image can have"},
      {"sram.dat", FileKind::sram, "has 16385 bytes, more than an SRAM file can have"},
  };
  for (const auto& c : cases) {
    InputFile file;
    std::string why;
    const bool read = file_read(dir.path / c.name, c.kind, file, why);
    EXPECT_EQ(read, c.why == nullptr) << c.name << ": " << why;
    if (c.why) {
      EXPECT_EQ(why, c.why) << c.name;
    }
  }
  InputFile file;
  std::string why;
  ASSERT_TRUE(file_read(dir.path / "ok.xdf", FileKind::floppy_image, file, why));
  EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), "image");
  EXPECT_FALSE(file.read_only);
  FileIdentity same;
  // The path takes a detour through a folder, so equal identities cannot come from comparing
  // names.
  ASSERT_TRUE(file_identity(dir.path / "folder" / ".." / "ok.xdf", same));
  EXPECT_EQ(same, file.identity) << "another name of the same file";
}

TEST(FileAccess, AnOutputIsInPlaceOnlyOnceItIsCommitted) {
  TempDir dir;
  const fs::path target = dir.path / "sound.wav";
  // The length is given because the text holds zero bytes, at which a plain C string would end: 4
  // + 4 + 4 + 3 = 15.
  put(target, std::string("RIFF\0\0\0\0WAVEold", 15));
  // Mode 0604 is an unusual one, so the check at the end would notice a new file left with default
  // permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  std::string error;
  {
    // This output goes out of scope without a commit, and its destructor has to remove the new
    // file.
    OutputFile out;
    ASSERT_TRUE(out.open(target, FileKind::sound, {}, error)) << error;
    ASSERT_TRUE(out.write("RIFF....WAVEnew", 15, error));
    EXPECT_EQ(text_of(target).substr(12), "old") << "nothing reaches the target before the commit";
  }
  EXPECT_EQ(text_of(target).substr(12), "old") << "an output never committed leaves the target";
  // One entry, the target itself: the new file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  OutputFile out;
  ASSERT_TRUE(out.open(target, FileKind::sound, {}, error)) << error;
  ASSERT_TRUE(out.write("RIFF....WAVEnew", 15, error));
  // Fills in bytes 4 to 7 after the rest is written, as a sound file's size is known only at the
  // end.
  ASSERT_TRUE(out.write_at(4, "SIZE", 4, error));
  ASSERT_TRUE(out.commit(error)) << error;
  EXPECT_EQ(text_of(target), "RIFFSIZEWAVEnew");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

// A write killed half-way leaves nothing behind, or a new file of ours that the next write to the
// same target removes; one another write still holds, and those of other targets, stay.
TEST(FileAccess, AKilledWriteLeavesNoNewFileBehind) {
  TempDir dir;
  const fs::path target = dir.path / "slot.sav";
  put(target, "WINMSTID old state");
  put(dir.path / "slot.sav.pelkora-new7", "left by an older version");
  put(dir.path / "slot.sav.pelkora-new12345-0", "left by a killed run");
  put(dir.path / "other.sav.pelkora-new1", "another target's");
  put(dir.path / "notes.txt", "the user's");
  const fs::path held = dir.path / "slot.sav.pelkora-new99-3";
  put(held, "being written");
  const int holder = ::open(held.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // The lock marks the file as still being written. It belongs to this open file, so another open
  // of the same file is kept out even within this process.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputFile out;
    std::string error;
    // SIGKILL cannot be caught, so no destructor tidies up. If opening or writing fails, the child
    // exits with 1 instead and the check for a signal below fails.
    if (out.open(target, FileKind::state, {}, error) && out.write("WINMSTID half", 13, error)) ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "killed while writing";
  EXPECT_EQ(text_of(target), "WINMSTID old state");

  std::string error;
  // This write clears away both leftovers and whatever the killed child left for the target.
  ASSERT_TRUE(file_replace(target, FileKind::state, "WINMSTID new", 12, {}, error)) << error;
  // Taken while the lock is still held; closing the descriptor first would let the held file count
  // as abandoned.
  const FolderSnapshot after = snapshot(dir.path);
  std::vector<std::string> names;
  for (const auto& [name, entry] : after.entries) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "other.sav.pelkora-new1", "slot.sav", "slot.sav.pelkora-new99-3"}))
      << describe(after);
  EXPECT_EQ(text_of(target), "WINMSTID new");
  ::close(holder);

  // Where no new file can be made the reason is named.
  EXPECT_FALSE(file_replace(dir.path / "gone" / "slot.sav", FileKind::state, "WINMSTID", 8, {}, error));
  EXPECT_NE(error.find("no new file can be made in " + (dir.path / "gone").string() + " (No such file or directory)"),
            std::string::npos)
      << error;
}

// Past a file-size limit, with SIGXFSZ ignored as the program and the runner do, a write fails
// with its reason and the old file stays.
TEST(FileAccess, AWritePastTheFileSizeLimitFailsAndKeepsTheOldFile) {
  TempDir dir;
  const fs::path target = dir.path / "big.wav";
  put(target, std::string("RIFF\0\0\0\0WAVEold", 15));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit holds for a whole process and this hard limit could not be raised again by an
  // ordinary user, so it is set in a child.
  if (child == 0) {
    // By default the signal would end the process; ignored, the write returns an error that can be
    // reported.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Well past the 65536 bytes allowed, so the failure comes after the new file exists.
    const std::string bytes(200000, 'x');
    std::string error;
    const bool written = file_replace(target, FileKind::sound, bytes.data(), bytes.size(), {}, error);
    ::_exit(!written && error.find("big.wav: File too large") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "not ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text_of(target), std::string("RIFF\0\0\0\0WAVEold", 15));
  // The partly written file is removed as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// An output replaces only a file of its own kind (or an empty one): a name picked by mistake never
// costs the user a disk image.
TEST(FileAccess, AnOutputReplacesOnlyAFileOfItsKind) {
  TempDir dir;
  put(dir.path / "game.xdf", std::string(1024, '\xE5'));
  put(dir.path / "old.sav", std::string("WINMSTID\0\0\0\x13PELKORA", 19));
  put(dir.path / "shot.png", "\x89PNG\r\n\x1a\nrest");
  put(dir.path / "song.mid", "MThd....");
  put(dir.path / "empty.sav", "");
  const struct {
    const char* name;
    FileKind kind;
    bool replaced;
  } cases[] = {
      {"game.xdf", FileKind::state, false},     {"old.sav", FileKind::state, true},
      {"empty.sav", FileKind::state, true},     {"shot.png", FileKind::state, false},
      {"game.xdf", FileKind::picture, false},   {"shot.png", FileKind::picture, true},
      {"game.xdf", FileKind::midi_file, false}, {"song.mid", FileKind::midi_file, true},
  };
  for (const auto& c : cases) {
    const std::string before = text_of(dir.path / c.name);
    std::string error;
    // The new bytes are of no kind themselves: it is the content of the old file that decides.
    const bool written = file_replace(dir.path / c.name, c.kind, "new", 3, {}, error);
    EXPECT_EQ(written, c.replaced) << c.name << ": " << error;
    EXPECT_EQ(text_of(dir.path / c.name), c.replaced ? "new" : before) << c.name;
    // Put back because later rows use some of the same files again.
    if (c.replaced) put(dir.path / c.name, before);
  }
}

// As a user who may not write a file, though its owner may and the folder lets anyone make files.
TEST(FileAccess, AFileTheUserMayNotWriteIsReadOnlyForThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the superuser to become another user";
  TempDir dir;
  // Anyone may make and rename files here, so replacing the image would succeed unless its own
  // permissions are looked at.
  fs::permissions(dir.path, fs::perms::all);
  const fs::path image = dir.path / "root.xdf";
  put(image, "root's image");
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, since after giving up the superuser's id the process may no
    // longer change it. Exit code 100 lies clear of the failure bits, which add up to 15 at most.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    int failures = 0;
    InputFile file;
    std::string why;
    if (!file_read(image, FileKind::floppy_image, file, why) || !file.read_only) failures |= 1;
    if (!file_read_only(image)) failures |= 2;
    if (disk_file_replace(image, "nobody's", 8, FileKind::floppy_image, &why) != DiskWriteResult::refused)
      failures |= 4;
    if (why.find("read-only") == std::string::npos) failures |= 8;
    ::_exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "the user nobody cannot be taken on here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks, as bits: 1 read, 2 read-only, 4 refused, 8 reason";
  EXPECT_EQ(text_of(image), "root's image");
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  // An image replaced by a new file would belong to user 65534.
  EXPECT_EQ(st.st_uid, 0u) << "the image still belongs to its owner";
}

}  // namespace
