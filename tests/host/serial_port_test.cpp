// The RS-232C port's host ends: a file, one TCP client on 127.0.0.1 or on a Unix socket, a
// pseudo-terminal, the setting that picks one, and the link that feeds the SCC no more than it takes.

#include "host/serial_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/machine.h"
#include "app_fixture.h"
#include "fake_platform.h"
#include "host/core.h"
#include "resources/texts.h"
#include "temp_dir.h"
#include "tests/support/folder_snapshot.h"
#include "tests/core/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

u16 port_of(const SerialPort& port) {
  const std::string where = port.where();
  return u16(std::stoi(where.substr(where.find(':') + 1)));
}

// Returns a connected descriptor that the caller must close, or -1. The connection succeeds as
// soon as the kernel queues it, before the port under test has accepted it.
int connect_to(u16 port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int connect_unix(const fs::path& path) {
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator. The zeroed structure and the limit of one byte less than the field
  // keep a final NUL even for a path that fills it.
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Up to `want` bytes from fd, waiting at most two seconds in all.
std::string read_some(int fd, size_t want) {
  std::string got;
  // Twenty polls of 100 ms make the two seconds. Data ends a poll early, so a quick answer costs
  // almost no time.
  for (int tries = 0; tries < 20 && got.size() < want; ++tries) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[64];
    // One read may bring more than was asked for, and the surplus is kept, so unexpected bytes
    // from the port make the caller's comparison fail.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

// What the port received from its peer, polling for at most two seconds.
std::string receive_some(SerialPort& port, size_t want) {
  // Besides collecting bytes, the repeated calls give the port its turns to notice clients coming
  // and going. A caller that expects nothing waits the full two seconds, which makes the silence
  // meaningful.
  std::string got;
  for (int tries = 0; tries < 20 && got.size() < want; ++tries) {
    u8 buffer[64];
    const size_t n = port.receive(buffer, sizeof buffer);
    got.append(reinterpret_cast<const char*>(buffer), n);
    if (n == 0) usleep(100000);
  }
  return got;
}

// The peer closed: poll says readable and read returns 0, or fails when the peer closed with
// bytes of ours unread.
bool closed_by_peer(int fd) {
  // A byte of data instead of a close gives false, and that byte is consumed. Use it only when
  // nothing more is expected from the descriptor.
  pollfd p{fd, POLLIN, 0};
  char c;
  return poll(&p, 1, 2000) == 1 && read(fd, &c, 1) <= 0;
}

TEST(SerialPortTest, FileRecordsWhatIsSent) {
  TempDir dir;
  std::string error;
  const auto port = serial_open_file(dir.path / "out.bin", error);
  ASSERT_TRUE(port) << error;
  port->send(reinterpret_cast<const u8*>("AT\r"), 3);
  port->send(reinterpret_cast<const u8*>("\n"), 1);
  // The file is read while the port is still open, so each send must reach the file without
  // waiting for a close.
  EXPECT_EQ(file_text(dir.path / "out.bin"), "AT\r\n");
  u8 byte;
  EXPECT_EQ(port->receive(&byte, 1), 0u);
  EXPECT_FALSE(serial_open_file(dir.path / "missing" / "out.bin", error));
  EXPECT_NE(error.find("cannot write the serial output file"), std::string::npos) << error;
}

TEST(SerialPortTest, TcpTakesOneClientOnTheLoopback) {
  std::string error;
  // Port 0 lets the system choose a free port, so tests running side by side do not collide.
  const auto port = serial_open_tcp(0, error);
  ASSERT_TRUE(port) << error;
  EXPECT_EQ(port->where().rfind("127.0.0.1:", 0), 0u) << port->where();
  const u16 number = port_of(*port);
  ASSERT_NE(number, 0);
  // No client is connected yet, so these bytes must be dropped and not queued. The read of
  // "OK\r\n" below would otherwise begin with "lost".
  port->send(reinterpret_cast<const u8*>("lost"), 4);

  const int first = connect_to(number);
  ASSERT_GE(first, 0);
  ASSERT_EQ(write(first, "ATZ", 3), 3);
  EXPECT_EQ(receive_some(*port, 3), "ATZ");
  port->send(reinterpret_cast<const u8*>("OK\r\n"), 4);
  EXPECT_EQ(read_some(first, 4), "OK\r\n") << "nothing sent before the client came";

  const int second = connect_to(number);
  ASSERT_GE(second, 0);
  u8 byte;
  // The result does not matter. The call gives the port a turn to take the waiting connection and
  // close it before the check below.
  port->receive(&byte, 1);
  EXPECT_TRUE(closed_by_peer(second)) << "a second client is turned away";
  close(second);

  close(first);
  // Nothing more arrives from the closed client, and these polls let the port notice that it has
  // gone before the third one connects.
  EXPECT_EQ(receive_some(*port, 1), "");
  const int third = connect_to(number);
  ASSERT_GE(third, 0);
  ASSERT_EQ(write(third, "x", 1), 1);
  EXPECT_EQ(receive_some(*port, 1), "x") << "the next client after the first left";
  close(third);
}

TEST(SerialPortTest, TcpListensOnTheLoopbackOnly) {
  std::string error;
  const auto port = serial_open_tcp(0, error);
  ASSERT_TRUE(port) << error;
  sockaddr_in bound{};
  // The listening address, seen through a client's peer name.
  const int s = connect_to(port_of(*port));
  ASSERT_GE(s, 0);
  socklen_t length = sizeof bound;
  ASSERT_EQ(getpeername(s, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
  close(s);
  // The first port is still alive and holds the number, so a second listener on it must fail and
  // give a reason.
  const auto taken = serial_open_tcp(port_of(*port), error);
  EXPECT_FALSE(taken) << "the port is in use";
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:"), std::string::npos) << error;
}

// The terminal side as the port leaves it: raw, so the machine never hears its own output echoed
// and every byte passes unchanged, CR and LF included.
TEST(SerialPortTest, PseudoTerminalIsRawAndCarriesBothWays) {
  std::string error;
  const auto port = serial_open_pty(error);
  ASSERT_TRUE(port) << error;
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int terminal = open(port->where().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0) << port->where();
  termios mode{};
  ASSERT_EQ(tcgetattr(terminal, &mode), 0);
  // With ECHO off the machine's output is not sent back to it, and with ICANON off bytes arrive
  // without waiting for a line end.
  EXPECT_EQ(mode.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(mode.c_iflag & (ICRNL | INLCR | IGNCR | IXON), 0u);
  EXPECT_EQ(mode.c_oflag & OPOST, 0u);
  // With output processing on, a terminal commonly turns this LF into CR LF, and the read below
  // would then see an extra byte.
  port->send(reinterpret_cast<const u8*>("A>\n"), 3);
  EXPECT_EQ(read_some(terminal, 3), "A>\n") << "no CR added";
  ASSERT_EQ(write(terminal, "dir\r", 4), 4);
  EXPECT_EQ(receive_some(*port, 4), "dir\r") << "no CR/NL mapping";
  EXPECT_EQ(receive_some(*port, 1), "") << "nothing the machine sent came back";
  close(terminal);
}

// A client that reconnects right after it closed is taken at once, every time.
TEST(SerialPortTest, TcpTakesTheNextClientAtOnce) {
  std::string error;
  const auto port = serial_open_tcp(0, error);
  ASSERT_TRUE(port) << error;
  // No polls come between one close and the next connect, so in each round the port may find the
  // old client's end and the new client waiting together. The numbered line shows that the bytes
  // come from the right client.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const int client = connect_to(port_of(*port));
    ASSERT_GE(client, 0);
    const std::string line = "line " + std::to_string(round);
    ASSERT_EQ(write(client, line.data(), line.size()), ssize_t(line.size()));
    EXPECT_EQ(receive_some(*port, line.size()), line);
    port->send(reinterpret_cast<const u8*>("ok"), 2);
    EXPECT_EQ(read_some(client, 2), "ok");
    close(client);
  }
}

// With a token, a client is heard and sent to only after its first line is the token; a client
// with any other first line is dropped unheard.
TEST(SerialPortTest, ATokenKeepsOutClientsThatDoNotKnowIt) {
  std::string error;
  const auto port = serial_open_tcp(0, error, "s3cret");
  ASSERT_TRUE(port) << error;
  const int stranger = connect_to(port_of(*port));
  ASSERT_GE(stranger, 0);
  // The wrong line and the data after it arrive in one write. The port must drop ATZ too, and not
  // only the line that failed.
  ASSERT_EQ(write(stranger, "hello\nATZ", 9), 9);
  EXPECT_EQ(receive_some(*port, 3), "");
  EXPECT_TRUE(closed_by_peer(stranger));
  close(stranger);

  const int user = connect_to(port_of(*port));
  ASSERT_GE(user, 0);
  // The token comes in two pieces, "s3cr" and then "et", so the port has to collect the first line
  // across reads. Until the line ends the client is neither accepted nor dropped.
  ASSERT_EQ(write(user, "s3cr", 4), 4);
  EXPECT_EQ(receive_some(*port, 1), "");
  // Sent while the token is incomplete, so it is lost for good; the client's first bytes must be
  // "OK".
  port->send(reinterpret_cast<const u8*>("early"), 5);
  // The line may end in CR LF, and what follows it in the same write is already data for the
  // machine.
  ASSERT_EQ(write(user, "et\r\nATZ", 7), 7);
  EXPECT_EQ(receive_some(*port, 3), "ATZ");
  port->send(reinterpret_cast<const u8*>("OK"), 2);
  EXPECT_EQ(read_some(user, 2), "OK") << "nothing before the token";
  close(user);
}

// A Unix socket only this user may reach: its file has mode 0600, a peer of another user is
// dropped even where the mode would let it in, and no file but a socket of ours is replaced.
TEST(SerialPortTest, AUnixSocketIsThisUsersOnly) {
  TempDir dir;
  const fs::path path = dir.path / "serial.sock";
  std::string error;
  {
    // The port lives only in this block, so its destructor has run when the path is checked below.
    const auto port = serial_open_unix(path, error);
    ASSERT_TRUE(port) << error;
    EXPECT_EQ(port->where(), path.string());
    // lstat describes the path itself, so a symbolic link to a socket would not pass for one.
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const int client = connect_unix(path);
    ASSERT_GE(client, 0);
    ASSERT_EQ(write(client, "ATZ", 3), 3);
    EXPECT_EQ(receive_some(*port, 3), "ATZ");
    port->send(reinterpret_cast<const u8*>("OK"), 2);
    EXPECT_EQ(read_some(client, 2), "OK");
    close(client);

    // Only root can switch to another user, so for anyone else this part is skipped.
    if (geteuid() == 0) {
      // Opening up the mode removes the file permission as an obstacle, which leaves the port's
      // own check of the peer's user as the thing tested.
      ASSERT_EQ(chmod(path.c_str(), 0666), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      // The child leaves through _exit on every path, so its copies of the port and the temporary
      // folder are not destroyed and cannot remove the parent's files. Status 0 means dropped, 1
      // not dropped, 2 no change of user, 3 no connection or write.
      if (child == 0) {
        if (setuid(65534) != 0) _exit(2);
        const int other = connect_unix(path);
        if (other < 0 || write(other, "evil", 4) != 4) _exit(3);
        _exit(closed_by_peer(other) ? 0 : 1);
      }
      // This has to come before waitpid: the child waits for its connection to be closed, and that
      // happens only while the parent polls the port.
      EXPECT_EQ(receive_some(*port, 4), "");
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user's peer is dropped";
    }
  }
  EXPECT_FALSE(fs::exists(path)) << "the socket goes with the port";
  {
    const auto stale = serial_open_unix(path, error);
    ASSERT_TRUE(stale) << error;
  }
  // A socket that is bound and then closed leaves its file behind, just as a program that ended
  // without cleaning up would.
  const int left = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(left);
  EXPECT_TRUE(serial_open_unix(path, error)) << "a socket of ours left behind is taken over: " << error;

  std::ofstream(dir.path / "notes.txt") << "mine";
  // The snapshot is taken after the file is written, so the comparison shows that the refused open
  // neither changed notes.txt nor added anything beside it.
  const FolderSnapshot before = snapshot(dir.path);
  EXPECT_FALSE(serial_open_unix(dir.path / "notes.txt", error));
  EXPECT_NE(error.find("a file that is not a socket is there"), std::string::npos) << error;
  EXPECT_EQ(snapshot(dir.path), before);
}

TEST(SerialPortTest, SettingNamesThePort) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(serial_open_setting("", error));
  EXPECT_EQ(error, "") << "nothing connected is no error";
  const std::string file = "file:" + (dir.path / "log.txt").string();
  EXPECT_TRUE(serial_open_setting(file, error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir.path / "log.txt"));
  // 0 and 65536 lie just outside the valid ports, 23x has trailing text, two kinds lack their
  // path, and pty0 is not exactly pty.
  for (const char* bad : {"tcp:", "tcp:0", "tcp:65536", "tcp:23x", "file:", "unix:", "com1", "pty0"}) {
    // Cleared each round, so that a message left from the previous value cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(serial_open_setting(bad, error)) << bad;
    EXPECT_NE(error.find("is not file:PATH, tcp:PORT (1-65535), unix:PATH or pty"), std::string::npos)
        << bad << ": " << error;
  }
}

// A port whose peer has more to say than the SCC takes at once.
struct ChattyPort final : SerialPort {
  // Bytes the peer still has to say. The link may take only what the SCC has room for, so what
  // remains here shows how much it left.
  std::string pending;
  std::string sent;
  void send(const u8* data, size_t size) override { sent.append(reinterpret_cast<const char*>(data), size); }
  size_t receive(u8* data, size_t room) override {
    // Hands out no more than the room offered and removes exactly that much, so no byte is given
    // twice.
    const size_t n = std::min(room, pending.size());
    pending.copy(reinterpret_cast<char*>(data), n);
    pending.erase(0, n);
    return n;
  }
  std::string where() const override { return "test"; }
};

TEST(SerialLinkTest, FeedsTheSccWhatFitsAndKeepsTheRest) {
  const std::vector<u8> ipl = make_ipl(), cgrom = make_cgrom();
  // Declared before the port and the link, so it is destroyed after them. serial_detach at the end
  // clears the SCC's callback while both still exist.
  const std::unique_ptr<Machine, void (*)(Machine*)> m(machine_create(ipl.data(), cgrom.data()), machine_destroy);
  ASSERT_TRUE(m);
  Scc* scc = m->scc;
  ChattyPort port;
  // The queue's size plus 100, so one pump fills the queue and leaves exactly 100 bytes with the
  // port.
  port.pending = std::string(SCC_HOST_QUEUE + 100, 'z');
  SerialLink link;
  serial_attach(&link, scc, &port);
  serial_pump(&link, scc);
  EXPECT_EQ(scc->host_count, SCC_HOST_QUEUE);
  EXPECT_EQ(port.pending.size(), 100u) << "nothing is lost";
  // Calls the hook as the SCC would for each byte sent, with its time. 1.5 and 1.75 are exact in
  // binary, so comparing them for equality works.
  scc->serial_out(scc->serial_user, 'a', 1.5);
  scc->serial_out(scc->serial_user, 'b', 1.75);
  EXPECT_EQ(port.sent, "ab");
  EXPECT_EQ(link.sent, 2u);
  EXPECT_EQ(link.first_time, 1.5);
  EXPECT_EQ(link.last_time, 1.75);
  serial_detach(scc);
  EXPECT_EQ(scc->serial_out, nullptr);
}

// The program with SERIAL_PORT set: its machine's RS-232C output lands in the file.
struct SerialProgramTest : AppFixture {
  // Loads the ROMs but does not create the machine, because each test must first put its own value
  // in serial_port; core_create is what opens the port.
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(core_load_roms(core));
  }
  // The register number and its value go to the same address, so the two writes must stay paired
  // and in this order; a write left over would swap their meaning for the next call.
  void scc_a(u8 reg, u8 value) {
    bus_write8(core->machine->bus, 0xE98005, reg);
    bus_write8(core->machine->bus, 0xE98005, value);
  }
};

TEST_F(SerialProgramTest, TheSettingLeadsTheLineToAFile) {
  app->settings.serial_port = "file:" + (dir.path / "line.txt").string();
  ASSERT_TRUE(core_create(core));
  EXPECT_TRUE(pf.errors.empty());
  scc_a(4, 0x44);
  scc_a(12, 14);
  scc_a(5, 0x68);
  // The data byte has its own address and is written after the channel has been set up through the
  // registers.
  bus_write8(core->machine->bus, 0xE98007, 'K');
  // The byte leaves only as the machine's time passes, so a frame is run before the file is read.
  core_run_frame(core);
  EXPECT_EQ(file_text(dir.path / "line.txt"), "K");
}

TEST_F(SerialProgramTest, APortThatDoesNotOpenIsReportedAndTheProgramRunsOn) {
  app->settings.serial_port = "file:" + (dir.path / "no" / "line.txt").string();
  // A port that fails to open does not fail core_create; the error goes to the platform and the
  // machine runs with no serial hook.
  ASSERT_TRUE(core_create(core));
  ASSERT_EQ(pf.errors.size(), 1u);
  // Only the start of the message is compared; what follows the fixed text is left open.
  EXPECT_EQ(pf.errors[0].rfind(TEXT_SERIAL_FAILED + app->settings.serial_port + "\ncannot write the serial output file ", 0),
            0u)
      << pf.errors[0];
  EXPECT_EQ(core->machine->scc->serial_out, nullptr);
}

// A log of ours, known by its name, is written over in place, the same file; any other file that
// is not empty is not a log of ours and stays as it is.
TEST_F(SerialProgramTest, OnlyALogOfOursIsWrittenOverInPlace) {
  // The capital letters show that the .log ending is recognised in either case.
  const fs::path log = dir.path / "line.LOG";
  std::ofstream(log, std::ios::binary) << "the last run's line";
  FileIdentity old_identity;
  ASSERT_TRUE(file_identity(log, old_identity));
  app->settings.serial_port = "file:" + log.string();
  ASSERT_TRUE(core_create(core));
  EXPECT_TRUE(pf.errors.empty());
  // The old contents go when the log is opened, before the machine has sent a byte.
  EXPECT_EQ(file_text(log), "");
  FileIdentity identity;
  ASSERT_TRUE(file_identity(log, identity));
  EXPECT_EQ(identity, old_identity) << "the same file, not a new one put in its place";
  // The first core is taken down before the next core_create, which then opens the port named by
  // the new setting.
  core_destroy(core);

  const fs::path notes = dir.path / "notes.txt";
  std::ofstream(notes, std::ios::binary) << "the user's notes";
  app->settings.serial_port = "file:" + notes.string();
  ASSERT_TRUE(core_create(core));
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_EQ(pf.errors[0], TEXT_SERIAL_FAILED + app->settings.serial_port + "\nwill not write " + notes.string() +
                              ": it is not empty and its name does not end in .log");
  EXPECT_EQ(file_text(notes), "the user's notes");
}

// Every file the program reads or writes whole is refused as the serial output and left as it was.
TEST_F(SerialProgramTest, AProtectedFileNamedAsTheOutputIsRefusedAndLeftIntact) {
  const fs::path sram = core->data_directory / "SRAM.DAT";
  fs::create_directories(core->data_directory);
  write_test_file(sram, std::vector<u8>(SRAM_SIZE, 0x5A));
  write_test_file(dir.path / "HD0.HDF", std::vector<u8>(256, 0x11));
  write_test_file(dir.path / "game.xdf", std::vector<u8>(1261568, 0xE5));
  write_test_file(dir.path / "games.d88", std::vector<u8>(64, 0));
  write_test_file(dir.path / "gm.sf2", {'R', 'I', 'F', 'F'});
  write_test_file(app->settings.ini_path, {'[', 'S', 'E', 'T', 'T', 'I', 'N', 'G', ']', '\n'});
  write_test_file(dir.path / "pelkora_state03.sav", {'W', 'I', 'N', 'M', 'S', 'T', 'I', 'D'});
  // The link's own name ends in .log, which would suit a log, so this case shows that the file it
  // leads to decides.
  fs::create_symlink(dir.path / "pelkora_state03.sav", dir.path / "slot-link.log");
  const struct {
    fs::path file;
    const char* what;
    // Empty except for the link, where the message names the link as the refused file and then the
    // slot it leads to.
    fs::path named = {};  // the file the link leads to
  } cases[] = {
      {dir.path / "IPLROM.DAT", "the ROM file "},
      {dir.path / "CGROM.DAT", "the ROM file "},
      {sram, "the SRAM file "},
      {app->settings.ini_path, "the settings file "},
      {dir.path / "gm.sf2", "the SoundFont "},
      {dir.path / "HD0.HDF", "the hard-disk image "},
      {dir.path / "game.xdf", "the floppy image "},
      {dir.path / "games.d88", "the floppy image "},
      {dir.path / "pelkora_state03.sav", "the state slot "},
      {dir.path / "slot-link.log", "the state slot ", dir.path / "pelkora_state03.sav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    const std::string before = file_text(c.file);
    // The SoundFont, disk and floppy settings are made anew in each round, so that core_create
    // knows every listed file as one in use, whichever of them is named as the output.
    app->settings.midi_soundfont = (dir.path / "gm.sf2").string();
    app->settings.sasi[0] = (dir.path / "HD0.HDF").string();
    // These changes are only queued and no frame has run, so images waiting to go into a drive
    // must be protected as well.
    queue_disk_change(&app->window.disks, 0, dir.path / "game.xdf");
    // The ":2" is not part of the file name; the case list expects games.d88 itself to be
    // recognised.
    queue_disk_change(&app->window.disks, 1, dir.path / "games.d88:2");
    app->settings.serial_port = "file:" + c.file.string();
    pf.errors.clear();
    ASSERT_TRUE(core_create(core));
    ASSERT_EQ(pf.errors.size(), 1u);
    EXPECT_EQ(pf.errors[0], TEXT_SERIAL_FAILED + app->settings.serial_port + "\nwill not write " + c.file.string() +
                                ": it is " + c.what + (c.named.empty() ? c.file : c.named).string());
    EXPECT_EQ(core->machine->scc->serial_out, nullptr);
    EXPECT_EQ(file_text(c.file), before);
    // The queued disk changes are removed, so that they do not pile up from one round to the next.
    app->window.disks.events.clear();
    core_destroy(core);
  }
}

TEST_F(SerialProgramTest, AnImageNamedOnTheCommandLineIsNotTheOutput) {
  const fs::path image = dir.path / "game.xdf";
  write_test_file(image, std::vector<u8>(1261568, 0xE5));
  const std::string setting = "SERIAL_PORT=file:" + image.string() + "\n";
  // The setting goes through the settings file because app_main runs the whole start-up, unlike
  // the tests above that set the field directly.
  std::ofstream(app->settings.ini_path, std::ios::binary) << "[SETTING]\n" << setting;
  // The image is named here alone and not in the settings file, so the serial check has to know
  // the command line's images before it opens the output.
  app->start_images[0] = image;
  HostEvent close{};
  close.kind = HostEventKind::Close;
  pf.messages.push_back({pf.now_us + 50000, close});
  EXPECT_EQ(app_main(app.get()), 0);
  ASSERT_FALSE(pf.errors.empty());
  EXPECT_NE(pf.errors[0].find("\nwill not write " + image.string() + ": it is the floppy image "), std::string::npos)
      << pf.errors[0];
  // Comparing all 1261568 bytes shows that the image was neither emptied on opening nor written to
  // during the run.
  EXPECT_EQ(file_text(image), std::string(1261568, char(0xE5)));
}

}  // namespace
