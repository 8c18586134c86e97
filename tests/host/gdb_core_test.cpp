// The program's GDB stub: while a debugger holds the machine, the window keeps answering and
// showing its picture.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app_fixture.h"
#include "host/command_line.h"
#include "host/gdb_stub.h"
#include "tests/support/loopback_client.h"

namespace {

// Connects a real loopback client to the debugger stub of a core that runs on the fake platform. A
// test calls start with a port, which loads the ROMs, creates the core and restarts the pacer from
// the fake clock; after that the core can run frames. The port has to be set before core_create,
// and -1 means no stub.
struct GdbCore : AppFixture {
  void start(i32 port) {
    core->gdb_port = port;
    ASSERT_TRUE(core_load_roms(core));
    ASSERT_TRUE(core_create(core));
    pacer_restart(&core->pacer, pf.clock_ns());
  }
};

// Collects input until the wanted text has come, the peer closes or ten seconds pass, and returns
// whatever it has; the caller must check it.
std::string read_for(int s, const std::string& until) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{s, POLLIN, 0};
    // Waiting in slices of 100 ms lets the deadline be checked even when nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

TEST_F(GdbCore, AHeldMachineStillShowsItsPicture) {
  // Port 0 lets the system pick a free one, which gdb_stub_port then reports.
  start(0);
  ASSERT_NE(core->gdb, nullptr) << (pf.errors.empty() ? "" : pf.errors.back());
  const int s = loopback_connect(gdb_stub_port(core->gdb));
  ASSERT_GE(s, 0);
  ASSERT_EQ(send(s, "\x03", 1, 0), 1);
  std::string stop;
  // The debugger needs its own thread, because core_run_frame below stays inside the hold until
  // the continue packet arrives.
  std::thread debugger([&] {
    stop = read_for(s, "#");
    // Held for a while, then let go.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string go = gdb_packet("c");
    send(s, go.data(), go.size(), 0);
  });
  const size_t before = pf.frame_times.size();
  core_run_frame(core);
  // The join must come before stop is read, as the thread writes it.
  debugger.join();
  EXPECT_EQ(stop, gdb_packet("S02")) << "Ctrl-C stops the machine";
  EXPECT_GE(pf.frame_times.size(), before + 5) << "the frozen picture was shown while held";
  close(s);
}

TEST(GdbCommandLine, APortForThisRun) {
  EXPECT_EQ(parse_command_line({"--gdb", "2159"}).gdb_port, 2159);
  EXPECT_EQ(parse_command_line({}).gdb_port, -1);
  // 70000 is above the highest port, 65535.
  for (const char* bad : {"", "x", "70000", "-1"})
    EXPECT_FALSE(parse_command_line({"--gdb", bad}).error.empty()) << bad;
}

TEST_F(GdbCore, NoStubUnlessAsked) {
  start(-1);
  EXPECT_EQ(core->gdb, nullptr);
  EXPECT_EQ(app->settings.gdb_port, -1) << "the setting is off by default";
}

}  // namespace
