// The runner's mouse script and RS-232C port with 68000 programs of our own as the IPL ROM: a
// pointer that follows the scripted mouse, a greeting at 9600 baud into a file, and an echo over
// TCP on 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <regex>

#include "core/machine.h"
#include "mouse.h"
#include "options.h"
#include "test_support.h"

namespace {

// Runs the runner on small 68000 programs and judges it by what comes out: screenshots, error
// text, a serial file, bytes on a socket. The fixture supplies a temporary folder with a CGROM,
// and run names the IPL by its path and waits for the runner to end. The TCP test starts a Child
// instead, since it has to talk while the machine is running. The plain tests need no machine and
// call the script and option parsers directly.
class RunnerDevices : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    put("CGROM.DAT", CGROM_SIZE, 0);
  }
  ProgramRun run(const std::string& ipl, const std::string& args) const {
    return run_program(PELKORA_RUN_EXE, "--rom-dir " + quoted(dir) + " --ipl " + quoted(fs::path(ipl)) + " " + args);
  }
};

struct Rgb {
  int r, g, b;
};

// Rows hold three bytes a pixel, red first, so x = 2 reads bytes 6 to 8. Nothing checks the range
// here; the caller asserts a 512 by 512 image first.
Rgb pixel(const PngImage& image, u32 x, u32 y) {
  const Bytes& row = image.rows[y];
  return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

// The contrast rises from 0 over the first frames, so only the hue is certain.
bool is_white(Rgb c) { return c.r > 0 && c.r == c.g && c.g == c.b; }
bool is_red(Rgb c) { return c.r > 0 && c.g == 0 && c.b == 0; }
bool is_black(Rgb c) { return c.r == 0 && c.g == 0 && c.b == 0; }

TEST_F(RunnerDevices, PointerFollowsTheScriptedMouse) {
  const std::string script =
      "# start at (256, 256)\n"
      "5 move 40 -20\n"
      "20 move -100 +60   # two moves in one frame add up\n"
      "20 move 0 0\n"
      "30 down left\n"
      "40 move 10 10\n"
      "50 up left\n";
  put("path.txt", Bytes(script.begin(), script.end()));
  const ProgramRun r = run(MOUSE_POINTER_IPL, "--frames 60 --mouse " + quoted(dir / "path.txt") +
                                                  " --screenshot-at 3:" + quoted(dir / "f3.png") +
                                                  " --screenshot-at 15:" + quoted(dir / "f15.png") +
                                                  " --screenshot-at 28:" + quoted(dir / "f28.png") +
                                                  " --screenshot-at 45:" + quoted(dir / "f45.png") +
                                                  " --screenshot " + quoted(dir / "end.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  // Each stop is the sum of the moves so far: 256 + 40 = 296 and 256 - 20 = 236, then -100 and +60
  // give 196, 296, then 10 and 10 give 206, 306. Red shows the left button, held from frame 30 to
  // 50. Every shot comes at least five frames after the change it shows, which leaves the program
  // time to redraw.
  struct Stop {
    const char* file;
    u32 x, y;
    bool red;
  } stops[] = {{"f3.png", 256, 256, false},
               {"f15.png", 296, 236, false},
               {"f28.png", 196, 296, false},
               {"f45.png", 206, 306, true},
               {"end.png", 206, 306, false}};
  for (const Stop& s : stops) {
    const PngImage image = read_png(dir / s.file);
    ASSERT_EQ(image.width, 512u) << s.file;
    ASSERT_EQ(image.height, 512u) << s.file;
    for (u32 dy = 0; dy < 4; ++dy)
      for (u32 dx = 0; dx < 4; ++dx) {
        const Rgb c = pixel(image, s.x + dx, s.y + dy);
        EXPECT_TRUE(s.red ? is_red(c) : is_white(c))
            << s.file << " at " << s.x + dx << "," << s.y + dy << ": " << c.r << " " << c.g << " " << c.b;
      }
    for (const Stop& other : stops) {
      // Compared by position, not by entry, because f45.png and end.png share a place and the
      // pointer is rightly there in both.
      if (other.x != s.x || other.y != s.y) {
        EXPECT_TRUE(is_black(pixel(image, other.x + 1, other.y + 1))) << s.file << ": nothing left at " << other.x;
      }
    }
    // With the 4 by 4 block above filled, black just right of it and just below it shows that the
    // pointer ends there.
    EXPECT_TRUE(is_black(pixel(image, s.x + 4, s.y))) << s.file;
    EXPECT_TRUE(is_black(pixel(image, s.x, s.y + 4))) << s.file;
  }
}

TEST_F(RunnerDevices, BadMouseFilesAreRefusedWithTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"1 move 3\n", "path.txt:1: move needs two whole numbers"},
      {"\n2 press left\n", "path.txt:2: expected move, down or up"},
      {"3 down middle\n", "path.txt:1: down needs left or right"},
      {"x move 1 1\n", "path.txt:1: a line starts with a frame number"},
      {"4 move 70000 0\n", "within ±65535"},
      {"4 up right now\n", "unexpected \"now\""},
  };
  for (const auto& [text, message] : cases) {
    put("path.txt", Bytes(text.begin(), text.end()));
    const ProgramRun r = run(MOUSE_POINTER_IPL, "--frames 1 --mouse " + quoted(dir / "path.txt"));
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_NE(r.output.find(message), std::string::npos) << text << r.output;
  }
  const ProgramRun r = run(MOUSE_POINTER_IPL, "--frames 1 --mouse " + quoted(dir / "missing.txt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("the mouse file " + (dir / "missing.txt").string() + " is missing"), std::string::npos) << r.output;
}

TEST(RunnerMouse, MovesAddUpWithinTheAccumulatorLimits) {
  std::vector<MouseChange> changes;
  std::string error;
  ASSERT_TRUE(mouse_parse("2 down right\n1 move 65535 -65535\n1 move 1 -1\n3 up right\n", "m", changes, error))
      << error;
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].frame, 1u) << "frame order";
  Mouse mouse{};
  for (const MouseChange& c : changes) mouse_apply(&mouse, c);
  // The two moves of frame 1 would add up to 65536 and -65536; the accumulator stops at the limit
  // instead of passing it. The button goes down in frame 2 and up in frame 3, so none is left
  // held.
  EXPECT_EQ(mouse.dx, 65535);
  EXPECT_EQ(mouse.dy, -65535);
  EXPECT_EQ(mouse.buttons, 0u);
}

TEST_F(RunnerDevices, GreetingReachesTheSerialFileAt9600Baud) {
  const fs::path out = dir / "serial.txt";
  const ProgramRun r = run(SERIAL_ECHO_IPL, "--frames 10 --serial-out " + quoted(out));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string greeting = "Hello from the X68000 RS-232C port\r\n";
  const Bytes got = contents(out);
  EXPECT_EQ(std::string(got.begin(), got.end()), greeting);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m,
                                std::regex(R"(serial: (\d+) bytes sent to .*serial\.txt, the first at ([0-9.]+) s, )"
                                           R"(the last at ([0-9.]+) s\n$)")))
      << r.output;
  EXPECT_EQ(std::stoul(m[1]), greeting.size());
  // Ten bits a character at 5 MHz / (2 x 16 x 16) baud, back to back.
  const double per_char = (std::stod(m[3]) - std::stod(m[2])) / double(greeting.size() - 1);
  // 5 MHz / 512 is 9765.625 baud, or 1.024 ms a character. The 36 characters have 35 gaps between
  // their times, hence the size less one. An exact 9600 baud would give 1.042 ms, about 18
  // microseconds off and far outside the 2 allowed, so the test tells the divided clock from the
  // nominal rate.
  EXPECT_NEAR(per_char, 10.0 / 9765.625, 2e-6);
}

TEST_F(RunnerDevices, NothingIsSentAnywhereUnlessAsked) {
  const ProgramRun r = run(SERIAL_ECHO_IPL, "--frames 10");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("serial"), std::string::npos) << r.output;
  // Counts the folder's entries: SetUp put one file there, so any output written without being
  // asked for would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only the CGROM";
}

TEST(RunnerOptions, SerialFlags) {
  RunnerOptions o;
  std::string error;
  ASSERT_TRUE(runner_parse_options({"--serial-tcp", "2323", "--mouse", "m.txt"}, o, error)) << error;
  EXPECT_EQ(o.serial_tcp, 2323);
  EXPECT_EQ(o.mouse_file, "m.txt");
  // Each parse gets fresh options, so that a flag accepted earlier cannot decide a later case.
  RunnerOptions both;
  EXPECT_FALSE(runner_parse_options({"--serial-tcp", "1", "--serial-out", "f"}, both, error));
  EXPECT_NE(error.find("not both"), std::string::npos);
  RunnerOptions bad;
  EXPECT_FALSE(runner_parse_options({"--serial-tcp", "70000"}, bad, error));
  EXPECT_NE(error.find("0 to 65535"), std::string::npos);
}

TEST_F(RunnerDevices, EchoesOverTcpOnTheLoopback) {
  Child child;
  const std::string rom_dir = dir.string();
  // Real time keeps the machine from racing through its 30 seconds before the client has
  // connected, and those 30 seconds outlast the 20 s deadline below. Port 0 again means a free
  // port, read from the banner.
  ASSERT_TRUE(child.start({PELKORA_RUN_EXE, "--rom-dir", rom_dir, "--ipl", SERIAL_ECHO_IPL, "--serial-tcp", "0",
                           "--real-time", "--seconds", "30"}));
  // One deadline serves both the banner and the echo, so the two waits together take at most 20 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const std::string banner = read_until(child.out, deadline, [](const std::string& s) { return s.find('\n') != s.npos; });
  std::smatch m;
  ASSERT_TRUE(std::regex_search(banner, m, std::regex(R"(serial: listening on 127\.0\.0\.1:(\d+)\n)"))) << banner;

  const int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(u16(std::stoi(m[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string ping = "ping 68000\n";
  ASSERT_EQ(send(s, ping.data(), ping.size(), 0), ssize_t(ping.size()));
  // Searches for the ping rather than comparing the whole text, because this program also sends
  // its greeting on the same line and the two may arrive together.
  const std::string echoed = read_until(s, deadline, [&](const std::string& got) { return got.find(ping) != got.npos; });
  close(s);
  EXPECT_NE(echoed.find(ping), std::string::npos) << echoed;
}

}  // namespace
