// The runner's GDB stub, driven by gdb itself on a C program with debug information, and by hand
// with what a debugger should never send.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>

#include "core/machine.h"
#include "host/gdb_stub.h"
#include "options.h"
#include "test_support.h"
#include "tests/support/loopback_client.h"

namespace {

// Runs the runner as a child process on a small C program, once plain and once with the GDB stub,
// and compares the state files both leave. Every child gets the same frame count, without which
// the states could not match. One test lets gdb drive the stub from a script, another speaks the
// remote protocol over a bare socket, and the last only parses options. In the first two,
// start_stub has to come before any connection, since it learns the port, and the child must have
// ended before its state is read.
constexpr const char* FRAMES = "30";

struct StateChunk {
  std::string tag;  // device and field
  Bytes payload;
};

// Walks chunks made of an 8-byte tag, a 4-byte payload size with the high byte first, and the
// payload. Size bytes 00 00 00 40 mean 64, so the next chunk starts 12 + 64 = 76 bytes on. A chunk
// cut short by the end of the file is dropped, which the caller sees as a differing count.
std::vector<StateChunk> state_chunks(const Bytes& bytes) {
  std::vector<StateChunk> chunks;
  for (size_t pos = 0; pos + 12 <= bytes.size();) {
    const size_t size = size_t(bytes[pos + 8]) << 24 | size_t(bytes[pos + 9]) << 16 | size_t(bytes[pos + 10]) << 8 |
                        bytes[pos + 11];
    if (pos + 12 + size > bytes.size()) break;
    chunks.push_back({std::string(bytes.begin() + long(pos), bytes.begin() + long(pos + 8)),
                      Bytes(bytes.begin() + long(pos + 12), bytes.begin() + long(pos + 12 + size))});
    pos += 12 + size;
  }
  return chunks;
}

class RunnerGdb : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    put("CGROM.DAT", CGROM_SIZE, 0);
  }

  std::vector<std::string> runner_args(const std::string& state) const {
    return {PELKORA_RUN_EXE, "--rom-dir", dir.string(), "--ipl", GDB_TARGET_IPL, "--frames", FRAMES,
            "--save-state", (dir / state).string()};
  }

  // The run without a debugger, as a state file.
  Bytes plain_run() const {
    Child child;
    EXPECT_TRUE(child.start(runner_args("plain.state")));
    EXPECT_EQ(child.wait(), 0);
    return contents(dir / "plain.state");
  }

  // Starts the runner with a stub that waits, and returns its port.
  int start_stub(Child& child, const std::string& state, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = runner_args(state);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the number is read
    // back from the banner.
    args.insert(args.end(), {"--gdb", "0", "--gdb-wait"});
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_TRUE(child.start(args));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string banner = read_until(child.out, deadline, [](const std::string& s) { return s.find('\n') != s.npos; });
    std::smatch m;
    // EXPECT, because gtest's fatal ASSERT needs a function returning void. A banner that does not
    // match therefore falls through to -1, and callers have to check the port.
    EXPECT_TRUE(std::regex_search(banner, m, std::regex(R"(gdb: listening on 127\.0\.0\.1:(\d+)\n)"))) << banner;
    return m.empty() ? -1 : std::stoi(m[1]);
  }
};

void send_text(int s, const std::string& text) {
  // send may take only part of a long text, so the loop carries on from what was accepted.
  // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that would
  // end the test program.
  for (size_t sent = 0; sent < text.size();) {
    const ssize_t n = send(s, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    sent += size_t(n);
  }
}

// What the stub answers until `done`, within a few seconds.
std::string answer(int s, const std::string& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  return read_until(s, deadline, [&](const std::string& got) { return got.find(done) != got.npos; });
}

TEST_F(RunnerGdb, GdbBreaksStepsWatchesAndTheRunEndsAsWithout) {
  if (std::string(GDB_MULTIARCH).empty() || std::string(GDB_MULTIARCH).find("NOTFOUND") != std::string::npos)
    GTEST_SKIP() << "gdb-multiarch is not installed";
  const Bytes plain = plain_run();
  Child child;
  const int port = start_stub(child, "debugged.state");
  ASSERT_GT(port, 0);
  const fs::path script = dir / "commands.gdb";
  std::ofstream(script) << "set pagination off\n"
                        << "target remote 127.0.0.1:" << port << "\n"
                        << "break add_up\n"
                        << "continue\n"
                        << "print n\n"
                        << "print/x $pc\n"
                        << "next\n"
                        << "next\n"
                        << "print total\n"
                        << "step\n"
                        << "print/x $sp\n"
                        << "watch counter\n"
                        << "continue\n"
                        << "delete\n"
                        << "set $d7 = 0x5a5a\n"
                        << "print/x $d7\n"
                        << "continue\n";
  const ProgramRun gdb = run_program(GDB_MULTIARCH, "-batch -nx -x " + quoted(script) + " " + quoted(fs::path(GDB_TARGET_ELF)));
  const std::string& out = gdb.output;
  EXPECT_EQ(gdb.status, 0) << out;
  // $1 to $5 below are gdb's value history, numbered in the order of the script's print commands:
  // a print added to the script shifts all that follow it.
  EXPECT_NE(out.find("Breakpoint 1, add_up (n=10)"), std::string::npos) << out;
  EXPECT_NE(out.find("$1 = 10"), std::string::npos) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\$2 = 0xff00[0-9a-f]{2}\n)"))) << out;
  // The loop in add_up is a single source line, so one "next" runs all of it: 1 + 2 + ... + 10 =
  // 55.
  EXPECT_NE(out.find("$3 = 55"), std::string::npos) << "two lines stepped over, the loop ran" << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\$4 = 0x7f[0-9a-f]{2}\n)"))) << "the stack below 0x8000" << out;
  // The watch is set after the first bump has made the counter 1, so the second bump is the change
  // it catches.
  EXPECT_NE(out.find("Old value = 1\nNew value = 2"), std::string::npos) << out;
  EXPECT_NE(out.find("$5 = 0x5a5a"), std::string::npos) << out;
  EXPECT_NE(out.find("exited normally"), std::string::npos) << out;
  EXPECT_EQ(child.wait(), 0);

  // The same machine but for the register gdb changed.
  const std::vector<StateChunk> want = state_chunks(plain), got = state_chunks(contents(dir / "debugged.state"));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].tag, want[i].tag);
    if (got[i].tag == "CPU1REGS") {
      // Sixteen registers of 4 bytes. D7 is the eighth, at byte 28, and is patched in the host's
      // byte order. The match also needs the program to leave D7 alone after gdb has set it.
      ASSERT_EQ(got[i].payload.size(), 64u);
      Bytes expected = want[i].payload;
      const u32 d7 = 0x5A5A;
      std::memcpy(expected.data() + 7 * 4, &d7, 4);
      EXPECT_EQ(got[i].payload, expected) << "the registers but D7";
      continue;
    }
    if (got[i].tag == "CPU1RBEG") continue;
    EXPECT_EQ(got[i].payload, want[i].payload) << got[i].tag;
  }
}

TEST_F(RunnerGdb, RefusesOtherAddressesAndSurvivesBadPackets) {
  const Bytes plain = plain_run();
  Child child;
  const int port = start_stub(child, "debugged.state");
  ASSERT_GT(port, 0);

  const int stranger = loopback_connect(port, "127.0.0.2");
  ASSERT_GE(stranger, 0) << "the loopback takes 127.0.0.2 as a source";
  char byte;
  pollfd p{stranger, POLLIN, 0};
  // The poll bounds the wait to 5 s; if the connection stayed open, a bare recv would block for
  // good. A recv of 0 then means the other end closed.
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(recv(stranger, &byte, 1, 0), 0) << "a connection from 127.0.0.2 is closed at once";
  close(stranger);

  const int s = loopback_connect(port, "127.0.0.1");
  ASSERT_GE(s, 0);
  // The right checksum is 0x71 + 0x43 = 0xB4, so 00 is wrong.
  send_text(s, "$qC#00");
  EXPECT_EQ(answer(s, "-"), "-") << "a wrong checksum is refused";
  // Here 00 is the right checksum, as 2^20 times 0x41 is a multiple of 256; the refusal can only
  // come from the length.
  send_text(s, "$" + std::string(1 << 20, 'A') + "#00");
  EXPECT_NE(answer(s, "-").find('-'), std::string::npos) << "a huge packet is refused";
  send_text(s, gdb_packet("mzz,4"));
  EXPECT_EQ(answer(s, "#"), "+" + gdb_packet("E01"));
  send_text(s, gdb_packet("qC"));
  EXPECT_EQ(answer(s, "#"), "+" + gdb_packet("QC1")) << "the stub still answers";
  // The first long word of the ROM is the initial stack pointer, 0x8000, from the program's reset
  // vectors.
  send_text(s, gdb_packet("mff0000,4"));
  EXPECT_EQ(answer(s, "#"), "+" + gdb_packet("00008000"));
  // A breakpoint at add_up, then the debugger leaves while the machine runs on to it.
  send_text(s, gdb_packet("Z0,ff0020,2"));
  EXPECT_EQ(answer(s, "#"), "+" + gdb_packet("OK"));
  send_text(s, gdb_packet("c"));
  EXPECT_NE(answer(s, "swbreak").find("T05swbreak"), std::string::npos);
  send_text(s, gdb_packet("vCont;c"));
  close(s);
  EXPECT_EQ(child.wait(), 0) << "the machine goes on alone";
  // Compared whole, since this session writes no register or memory: the breakpoint, the stop and
  // the dropped connection must leave no trace in the state.
  EXPECT_EQ(contents(dir / "debugged.state"), plain);
}

TEST(RunnerGdbOptions, NeedAPort) {
  RunnerOptions o;
  std::string error;
  // Names joined by a comma set one flag each, and port 0 counts as a port given.
  ASSERT_TRUE(runner_parse_options({"--gdb", "0", "--gdb-wait", "--gdb-catch", "illegal,trap"}, o, error)) << error;
  EXPECT_EQ(o.gdb_port, 0);
  EXPECT_TRUE(o.gdb_wait);
  EXPECT_EQ(o.gdb_catch, GDB_CATCH_ILLEGAL | GDB_CATCH_TRAPS);
  RunnerOptions alone;
  EXPECT_FALSE(runner_parse_options({"--gdb-wait"}, alone, error));
  RunnerOptions unknown;
  EXPECT_FALSE(runner_parse_options({"--gdb", "1", "--gdb-catch", "reset"}, unknown, error));
}

}  // namespace
