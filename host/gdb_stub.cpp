/*
 * Lets gdb drive the emulated CPU over a loopback TCP socket with its remote serial protocol.
 * Bytes from the socket go through take_bytes, which frames and checks packets, to handle, which
 * acts on each and gives the reply. The CPU core calls before_instruction through the debug hooks;
 * a stop there, or one from gdb_stub_frame, enters hold, which blocks its caller and serves
 * packets until one sets `resume`. Breakpoints, watches and stepping share one set of hooks, so
 * update_hooks must follow a change to them.
 */
#include "gdb_stub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bus_tap.h"
#include "core/machine.h"
#include "cpu/m68k.h"

namespace {

using pelkora::m68k::DebugHooks;
using pelkora::m68k::debug_mark;

// The qSupported reply states this size in hexadecimal (1000), so the two must change together.
constexpr u32 MAX_PACKET = 4096;
// The longest a held machine waits for the socket before the idle callback gets its next turn.
constexpr int HOLD_POLL_MS = 20;

// The registers gdb's m68k port knows, without floating point.
constexpr const char TARGET_XML[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
    "<target version=\"1.0\">\n"
    "  <architecture>m68k</architecture>\n"
    "  <feature name=\"org.gnu.gdb.m68k.core\">\n"
    "    <reg name=\"d0\" bitsize=\"32\"/>\n"
    "    <reg name=\"d1\" bitsize=\"32\"/>\n"
    "    <reg name=\"d2\" bitsize=\"32\"/>\n"
    "    <reg name=\"d3\" bitsize=\"32\"/>\n"
    "    <reg name=\"d4\" bitsize=\"32\"/>\n"
    "    <reg name=\"d5\" bitsize=\"32\"/>\n"
    "    <reg name=\"d6\" bitsize=\"32\"/>\n"
    "    <reg name=\"d7\" bitsize=\"32\"/>\n"
    "    <reg name=\"a0\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a1\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a2\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a3\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a4\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"a5\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"fp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"ps\" bitsize=\"32\"/>\n"
    "    <reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
    "  </feature>\n"
    "</target>\n";

// The values are the type digits of gdb's Z and z packets, so a parsed type is stored as the kind
// unchanged.
enum WatchKind : u32 { WATCH_WRITE = 2, WATCH_READ = 3, WATCH_ACCESS = 4 };

struct Watch {
  u32 address;
  u32 length;
  u32 kind;
};

// Packet reader states.
enum class Framing { Idle, Data, Check1, Check2 };

}  // namespace

// The hooks and the bus tap carry a pointer to this object, so it must stay at one address until
// gdb_stub_close has detached both.
struct GdbStub {
  Machine* m;
  GdbStubOptions options;
  int listener = -1;
  int client = -1;
  i32 port = 0;
  DebugHooks hooks{};
  std::vector<u32> breakpoints;
  std::vector<Watch> watches;
  BusTap tap{};
  // Good for one stop: before_instruction clears it when it takes the step.
  bool stepping = false;
  // Set by a packet that lets the machine go, or by losing the debugger. It stays true after the
  // hold ends, until the next hold clears it.
  bool resume = false;
  bool killed = false;
  bool holding = false;
  // Set at the first frame, so that the `wait` option holds the machine just once.
  bool started = false;
  // The first watch hit since the last stop.
  bool watch_hit = false;
  // The start of the watch that was hit, not the address accessed: an access to 0x1002 under a
  // 4-byte watch at 0x1000 gives 0x1000.
  u32 hit_address = 0;
  u32 hit_kind = 0;
  std::string last_stop = "S05";
  // The packet being read.
  Framing framing = Framing::Idle;
  // What came between '$' and '#', with binary escapes still in it.
  std::string packet;
  bool overlong = false;
  u8 checksum = 0;
  u8 sent_checksum = 0;
};

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number at `pos` up to a character that is no digit; false when there is none.
bool hex_number(const std::string& s, size_t& pos, u32& value) {
  // Eight digits at most, so the value fits 32 bits. "12,34" gives 0x12 and leaves `pos` at the
  // comma for expect.
  size_t start = pos;
  value = 0;
  while (pos < s.size() && hex_digit(s[pos]) >= 0 && pos - start < 8) value = value << 4 | u32(hex_digit(s[pos++]));
  return pos > start;
}

bool expect(const std::string& s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// Writes exactly `digits` digits, highest first: 5 with two digits is "05". Higher bits are
// dropped.
void append_hex(std::string& out, u32 value, int digits) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) out += DIGITS[(value >> (4 * i)) & 15];
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a vanished peer into an
// error instead of a SIGPIPE that would end the process. After a failure `client` is -1, which
// callers must check before using it again.
void send_raw(GdbStub* g, const std::string& bytes) {
  if (g->client < 0) return;
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(g->client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ::close(g->client);
      g->client = -1;
      return;
    }
    sent += size_t(n);
  }
}

void reply(GdbStub* g, const std::string& data) { send_raw(g, gdb_packet(data)); }

CpuCore* cpu(GdbStub* g) { return g->m->cpu; }

bool needs_hooks(const GdbStub* g) {
  return !g->breakpoints.empty() || !g->watches.empty() || g->stepping || g->options.caught;
}

void update_hooks(GdbStub* g) {
  // A step, a watch hit or a caught exception can stop at an address without a breakpoint mark, so
  // these need every instruction let through.
  g->hooks.all = g->stepping || g->watch_hit || g->hooks.vector;
  // With nothing to look for the core gets null and runs without hooks.
  cpu_set_debug_hooks(cpu(g), needs_hooks(g) ? &g->hooks : nullptr);
}

// ---- watchpoints ---------------------------------------------------------------------------------

void watch_hit(GdbStub* g, u32 address, bool write) {
  // The first hit is kept until hold clears it, so later accesses of the same instruction don't
  // change what is reported.
  if (g->watch_hit) return;
  for (const Watch& w : g->watches) {
    if (address < w.address || address >= w.address + w.length) continue;
    // A write watch wants writes and a read watch wants the rest: for WATCH_READ the inner
    // comparison is false, which equals `write` only on a read.
    const bool wanted = w.kind == WATCH_ACCESS || (w.kind == WATCH_WRITE) == write;
    if (!wanted) continue;
    g->watch_hit = true;
    g->hit_address = w.address;
    g->hit_kind = w.kind;
    // The access itself goes through; the stop comes before the next instruction.
    g->hooks.all = true;
    return;
  }
}

void watch_seen(void* user, u32 address, u8, bool write) {
  auto* g = static_cast<GdbStub*>(user);
  // Instruction fetches reach the tap as reads. Without this, code running inside a watched range
  // would count as reading it.
  if (!write && g->m->bus->handler_access == u32(pelkora::m68k::Access::Fetch)) return;
  watch_hit(g, address, write);
}

// Taps every page a watch touches; false when there are too many pages.
bool watch_pages(GdbStub* g) {
  // The taps are rebuilt from the whole list, so the same call serves after adding and after
  // removing a watch.
  bus_untap(&g->tap);
  for (const Watch& w : g->watches)
    if (!bus_tap(&g->tap, w.address, w.address + w.length - 1, w.kind != WATCH_WRITE, w.kind != WATCH_READ)) return false;
  return true;
}

// ---- packets -------------------------------------------------------------------------------------

std::string registers(GdbStub* g) {
  std::string out;
  // Number order is also the order of TARGET_XML, which tells gdb how to cut up this string; 17 is
  // the pc.
  for (u32 n = 0; n < CPU_DEBUG_REGISTERS; ++n) append_hex(out, cpu_register(cpu(g), n), 8);
  return out;
}

std::string read_memory(GdbStub* g, const std::string& p) {
  size_t pos = 1;
  u32 address, length;
  if (!hex_number(p, pos, address) || !expect(p, pos, ',') || !hex_number(p, pos, length)) return "E01";
  // Two digits go out per byte, so 2040 bytes make 4080 digits and leave room for the packet's
  // framing.
  length = std::min(length, MAX_PACKET / 2 - 8);
  std::string out;
  const MemoryBus* bus = g->m->bus;
  for (u32 i = 0; i < length; ++i) {
    const u32 a = (address + i) & BUS_ADDRESS_MASK;
    // A read that runs into addresses that don't answer returns the bytes before them. It is an
    // error only if the first one fails.
    if (!bus_peek_answers(bus, a)) break;
    append_hex(out, bus_peek8(bus, a), 2);
  }
  return out.empty() && length ? "E14" : out;
}

std::string write_memory(GdbStub* g, const std::string& p, bool binary) {
  size_t pos = 1;
  u32 address, length;
  if (!hex_number(p, pos, address) || !expect(p, pos, ',') || !hex_number(p, pos, length) || !expect(p, pos, ':'))
    return "E01";
  std::vector<u8> bytes;
  while (pos < p.size() && bytes.size() < length) {
    if (binary) {
      u8 c = u8(p[pos++]);
      // 0x7D escapes the next byte, which was sent XORed with 0x20: 0x7D 0x03 stands for 0x23, a
      // '#' that would otherwise end the packet.
      if (c == 0x7D && pos < p.size()) c = u8(p[pos++]) ^ 0x20;
      bytes.push_back(c);
    } else {
      if (pos + 1 >= p.size() || hex_digit(p[pos]) < 0 || hex_digit(p[pos + 1]) < 0) return "E01";
      bytes.push_back(u8(hex_digit(p[pos]) << 4 | hex_digit(p[pos + 1])));
      pos += 2;
    }
  }
  // Nothing is written until all the data has been decoded and its length matches. A byte refused
  // in the loop below still leaves those before it written.
  if (bytes.size() != length) return "E01";
  for (u32 i = 0; i < length; ++i)
    if (!cpu_debug_write8(cpu(g), (address + i) & BUS_ADDRESS_MASK, bytes[i])) return "E14";
  return "OK";
}

std::string set_registers(GdbStub* g, const std::string& p) {
  if (p.size() < 1 + 8 * CPU_DEBUG_REGISTERS) return "E01";
  for (u32 n = 0; n < CPU_DEBUG_REGISTERS; ++n) {
    size_t pos = 1 + 8 * n;
    std::string digits = p.substr(pos, 8);
    size_t at = 0;
    u32 v;
    // All eight digits must be there. Registers ahead of a bad one have already been set by then.
    if (!hex_number(digits, at, v) || at != 8) return "E01";
    cpu_set_register(cpu(g), n, v);
  }
  return "OK";
}

std::string one_register(GdbStub* g, const std::string& p, bool set) {
  size_t pos = 1;
  u32 n, v = 0;
  if (!hex_number(p, pos, n)) return "E01";
  if (!set) {
    if (n >= CPU_DEBUG_REGISTERS) return "E00";
    std::string out;
    append_hex(out, cpu_register(cpu(g), n), 8);
    return out;
  }
  if (!expect(p, pos, '=') || !hex_number(p, pos, v) || n >= CPU_DEBUG_REGISTERS) return "E01";
  cpu_set_register(cpu(g), n, v);
  return "OK";
}

std::string breakpoint(GdbStub* g, const std::string& p) {
  const bool insert = p[0] == 'Z';
  size_t pos = 1;
  u32 type, address, length;
  if (!hex_number(p, pos, type) || !expect(p, pos, ',') || !hex_number(p, pos, address) || !expect(p, pos, ',') ||
      !hex_number(p, pos, length))
    return "E01";
  address &= BUS_ADDRESS_MASK;
  // Types 0 and 1, gdb's software and hardware breakpoints, are treated alike. Inserting one twice
  // or removing an absent one changes nothing and still answers OK.
  if (type <= 1) {
    auto at = std::find(g->breakpoints.begin(), g->breakpoints.end(), address);
    if (insert && at == g->breakpoints.end()) g->breakpoints.push_back(address);
    if (!insert && at != g->breakpoints.end()) g->breakpoints.erase(at);
    debug_mark(g->hooks, address, insert);
    update_hooks(g);
    return "OK";
  }
  // An empty reply tells gdb that the type is not supported, while E01 refuses a watch of no bytes
  // or more than 64 KiB.
  if (type > 4 || length == 0 || length > 0x10000) return type > 4 ? "" : "E01";
  auto same = [&](const Watch& w) { return w.address == address && w.length == length && w.kind == type; };
  auto at = std::find_if(g->watches.begin(), g->watches.end(), same);
  if (insert && at == g->watches.end()) g->watches.push_back({address, length, type});
  if (!insert && at != g->watches.end()) g->watches.erase(at);
  if (!watch_pages(g)) {
    g->watches.pop_back();
    // The failed attempt may have tapped some pages already, so the remaining watches are tapped
    // afresh.
    watch_pages(g);
    return "E0E";
  }
  update_hooks(g);
  return "OK";
}

std::string features(const std::string& p) {
  // qXfer:features:read:target.xml:offset,length
  const std::string prefix = "qXfer:features:read:target.xml:";
  if (p.compare(0, prefix.size(), prefix) != 0) return "E00";
  size_t pos = prefix.size();
  u32 offset, length;
  if (!hex_number(p, pos, offset) || !expect(p, pos, ',') || !hex_number(p, pos, length)) return "E01";
  const std::string xml = TARGET_XML;
  if (offset >= xml.size()) return "l";
  length = std::min(length, MAX_PACKET - 8);
  std::string part = xml.substr(offset, length);
  // 'l' marks the last part and 'm' says more follows, upon which gdb asks again from a higher
  // offset. A request for 0x100 bytes at offset 0 gets 'm' and the first 256.
  return (offset + part.size() >= xml.size() ? "l" : "m") + part;
}

void resume_at(GdbStub* g, const std::string& p, size_t pos, bool step) {
  u32 address;
  // Without an address the machine goes on from its current pc.
  if (pos < p.size() && hex_number(p, pos, address)) cpu_set_register(cpu(g), 17, address);
  g->stepping = step;
  g->resume = true;
}

// Forgets what this debugger set: the machine goes on alone.
void forget_debugger(GdbStub* g) {
  // The marks must go while the list still tells where they are.
  for (u32 a : g->breakpoints) debug_mark(g->hooks, a, false);
  g->breakpoints.clear();
  g->watches.clear();
  bus_untap(&g->tap);
  g->stepping = false;
  g->watch_hit = false;
  // Hooks stay installed if the options ask for caught exceptions, which do not depend on a
  // debugger being connected.
  update_hooks(g);
}

void drop_client(GdbStub* g) {
  if (g->client >= 0) ::close(g->client);
  g->client = -1;
  forget_debugger(g);
  // Ends a hold in progress, so the machine never waits for a debugger that was dropped.
  g->resume = true;
}

// Carries out one packet and returns its reply. An empty reply means "not supported" to gdb,
// except after a resuming packet, where take_bytes sends none.
std::string handle(GdbStub* g, const std::string& p) {
  if (p.empty()) return "";
  switch (p[0]) {
    case '?': return g->last_stop;
    case 'g': return registers(g);
    case 'G': return set_registers(g, p);
    case 'p': return one_register(g, p, false);
    case 'P': return one_register(g, p, true);
    case 'm': return read_memory(g, p);
    case 'M': return write_memory(g, p, false);
    case 'X': return write_memory(g, p, true);
    case 'c': resume_at(g, p, 1, false); return "";
    case 's': resume_at(g, p, 1, true); return "";
    case 'C':
    case 'S': {
      // The signal is ignored, and an address can only follow a semicolon: "C05;1000" goes on at
      // 0x1000. Without one, p.size() keeps the signal's digits from being read as an address.
      size_t semicolon = p.find(';');
      resume_at(g, p, semicolon == std::string::npos ? p.size() : semicolon + 1, p[0] == 'S');
      return "";
    }
    case 'Z':
    case 'z': return breakpoint(g, p);
    // There is a single thread, number 1 in the replies below, so choosing a thread or asking
    // whether it lives needs no check.
    case 'H':
    case 'T': return "OK";
    case 'D':
      // Sent here because drop_client closes the socket.
      reply(g, "OK");
      drop_client(g);
      return "";
    case 'k':
      g->killed = true;
      drop_client(g);
      return "";
  }
  if (p == "vCont?") return "vCont;c;C;s;S";
  if (p.rfind("vCont;", 0) == 0) {
    // With one thread the first action decides: "vCont;s:1;c" steps.
    const char action = p.size() > 6 ? p[6] : 'c';
    if (action == 'c' || action == 'C' || action == 's' || action == 'S') {
      g->stepping = action == 's' || action == 'S';
      g->resume = true;
      return "";
    }
    return "E01";
  }
  if (p.rfind("qSupported", 0) == 0) return "PacketSize=1000;qXfer:features:read+;swbreak+";
  if (p.rfind("qXfer:features:read:", 0) == 0) return features(p);
  if (p == "qC") return "QC1";
  if (p.rfind("qAttached", 0) == 0) return "1";
  if (p == "qfThreadInfo") return "m1";
  if (p == "qsThreadInfo") return "l";
  return "";
}

// Takes what arrived: packets are acknowledged and answered, a Ctrl-C asks for a stop.
void take_bytes(GdbStub* g, const char* data, size_t size, bool& interrupt) {
  // A handler or a failed send may close the client midway, and the rest of the buffer is then
  // dropped.
  for (size_t i = 0; i < size && g->client >= 0; ++i) {
    const char c = data[i];
    switch (g->framing) {
      case Framing::Idle:
        // Ctrl-C counts only between packets; inside one the byte 3 is data.
        if (c == '\x03') interrupt = true;
        if (c == '$') {
          g->framing = Framing::Data;
          g->packet.clear();
          g->overlong = false;
          g->checksum = 0;
        }
        break;
      case Framing::Data:
        if (c == '#') {
          g->framing = Framing::Check1;
          break;
        }
        // Summed over the bytes as sent, escapes included, and also over those too many to keep,
        // so that reading goes on to the '#' before the packet is refused.
        g->checksum = u8(g->checksum + u8(c));
        if (g->packet.size() < MAX_PACKET) g->packet += c;
        else g->overlong = true;
        break;
      case Framing::Check1:
        g->sent_checksum = u8(std::max(hex_digit(c), 0) << 4);
        g->framing = hex_digit(c) < 0 ? Framing::Idle : Framing::Check2;
        if (g->framing == Framing::Idle) send_raw(g, "-");
        break;
      case Framing::Check2: {
        g->framing = Framing::Idle;
        // For "$g#67" the sum is 0x67, the code of 'g', and the digits give 0x60 | 7. A '-' asks
        // gdb to send the packet again.
        if (hex_digit(c) < 0 || u8(g->sent_checksum | hex_digit(c)) != g->checksum || g->overlong) {
          send_raw(g, "-");
          break;
        }
        send_raw(g, "+");
        const bool was_resuming = g->resume;
        std::string answer = handle(g, g->packet);
        // A packet that has just let the machine go is answered by the next stop, not now. The
        // earlier value is compared because `resume` is still true from the last hold while the
        // machine runs.
        if (g->resume && !was_resuming) break;
        if (g->client >= 0) reply(g, answer);
        break;
      }
    }
  }
}

// Reads what is there within `timeout_ms`; false when the debugger went away.
bool pump(GdbStub* g, int timeout_ms, bool& interrupt) {
  pollfd p{g->client, POLLIN, 0};
  // A timeout is not a loss; only a closed or failing connection makes this function return false.
  if (::poll(&p, 1, timeout_ms) <= 0) return true;
  char buffer[4096];
  ssize_t n = ::recv(g->client, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  take_bytes(g, buffer, size_t(n), interrupt);
  return g->client >= 0;
}

bool is_loopback(const sockaddr_in& a) { return a.sin_family == AF_INET && ntohl(a.sin_addr.s_addr) == INADDR_LOOPBACK; }

// A waiting connection, if there is one within `timeout_ms`; anything but 127.0.0.1 is turned away,
// and so is a second debugger.
void accept_client(GdbStub* g, int timeout_ms) {
  pollfd p{g->listener, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  int fd = ::accept(g->listener, reinterpret_cast<sockaddr*>(&peer), &size);
  if (fd < 0) return;
  if (!is_loopback(peer) || g->client >= 0) {
    ::close(fd);
    return;
  }
  g->client = fd;
  // Half a packet from an earlier debugger must not run into the new one's first bytes.
  g->framing = Framing::Idle;
}

// Holds the machine until the debugger lets it go, or goes away.
void hold(GdbStub* g, const std::string& stop) {
  g->last_stop = stop;
  g->holding = true;
  // Cleared before the stop is sent, since the answer to it may already set it again.
  g->resume = false;
  if (g->client >= 0) reply(g, stop);
  while (!g->resume) {
    // With no debugger connected the machine waits here for one, which can then learn the reason
    // for the stop with '?'.
    if (g->client < 0) {
      accept_client(g, HOLD_POLL_MS);
    } else {
      bool interrupt = false;
      if (!pump(g, HOLD_POLL_MS, interrupt)) drop_client(g);
    }
    // An idle callback that returns false ends the hold, by dropping the debugger.
    if (g->options.idle && !g->resume && !g->options.idle(g->options.idle_user)) drop_client(g);
  }
  g->holding = false;
  // The reasons for this stop are used up; left set, they would stop the machine again at the next
  // instruction.
  g->watch_hit = false;
  g->hooks.vector = 0;
  update_hooks(g);
}

std::string signal_stop(u32 signal) {
  std::string s = "S";
  append_hex(s, signal, 2);
  return s;
}

// Before an instruction the hooks let through.
void before_instruction(void* user) {
  auto* g = static_cast<GdbStub*>(user);
  const u32 pc = cpu_register(cpu(g), 17);
  // The checks run from the most specific reason to the least, and only one stop is reported. An
  // exception comes before a watch hit, a step and a breakpoint at the same place.
  if (g->hooks.vector) {
    const u32 v = g->hooks.vector;
    // As a Unix would tell them: SIGSEGV, SIGBUS, SIGILL, SIGTRAP.
    return hold(g, signal_stop(v == 2 ? 11 : v == 3 ? 10 : v == 4 ? 4 : 5));
  }
  if (g->watch_hit) {
    static constexpr const char* KINDS[] = {"watch", "rwatch", "awatch"};
    std::string stop = "T05";
    // A write watch at 0x1000 is reported as "T05watch:00001000;".
    stop += KINDS[g->hit_kind - WATCH_WRITE];
    stop += ':';
    append_hex(stop, g->hit_address, 8);
    return hold(g, stop + ";");
  }
  if (g->stepping) {
    // Cleared before the hold, because the packet that ends it may ask for another step.
    g->stepping = false;
    return hold(g, "S05");
  }
  if (std::find(g->breakpoints.begin(), g->breakpoints.end(), pc) != g->breakpoints.end()) hold(g, "T05swbreak:;");
}

}  // namespace

// Frames a reply with its checksum, the sum of its bytes modulo 256: "OK" is 0x4F + 0x4B = 0x9A,
// giving "$OK#9a". Nothing is escaped, so `data` must not contain '$', '#' or '}'.
std::string gdb_packet(const std::string& data) {
  u8 sum = 0;
  for (char c : data) sum = u8(sum + u8(c));
  std::string out = "$" + data + "#";
  append_hex(out, sum, 2);
  return out;
}

GdbStub* gdb_stub_open(Machine* m, const GdbStubOptions& options, std::string& error) {
  if (options.port < 0 || options.port > 65535) {
    error = "the debugger's port must be 0 to 65535";
    return nullptr;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    error = std::string("no socket for the debugger: ") + std::strerror(errno);
    return nullptr;
  }
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname below then gives the real port for gdb_stub_port.
  address.sin_port = htons(u16(options.port));
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, 1) < 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) < 0) {
    error = "cannot listen for the debugger on 127.0.0.1:" + std::to_string(options.port) + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  auto* g = new GdbStub{};
  g->m = m;
  g->options = options;
  g->listener = fd;
  g->port = ntohs(address.sin_port);
  g->tap = BusTap{m->bus, watch_seen, g, {}, 0};
  g->hooks.stop = before_instruction;
  g->hooks.user = g;
  // Bit v of `caught` selects exception vector v: 0x14 catches vectors 2 and 4.
  for (u32 v = 0; v < 64; ++v) g->hooks.caught[v] = options.caught >> v & 1;
  update_hooks(g);
  return g;
}

void gdb_stub_close(GdbStub* g) {
  if (!g) return;
  // The core and the bus must let go of the hooks and the tap before the object holding them is
  // deleted.
  cpu_set_debug_hooks(cpu(g), nullptr);
  g->breakpoints.clear();
  g->watches.clear();
  bus_untap(&g->tap);
  if (g->client >= 0) ::close(g->client);
  ::close(g->listener);
  delete g;
}

i32 gdb_stub_port(const GdbStub* g) { return g->port; }

// Looks for a connection and for bytes without waiting, so a running machine is not delayed. A
// first-frame wait comes before a Ctrl-C, and that before the chosen stop frame.
void gdb_stub_frame(GdbStub* g, u64 frame) {
  if (g->client < 0) accept_client(g, 0);
  if (g->options.wait && !g->started) {
    g->started = true;
    return hold(g, "S05");
  }
  g->started = true;
  bool interrupt = false;
  if (g->client >= 0 && !pump(g, 0, interrupt)) drop_client(g);
  // Signal 2 is SIGINT, what gdb expects after its Ctrl-C.
  if (interrupt) return hold(g, "S02");
  // A negative stop_frame means none.
  if (g->options.stop_frame >= 0 && u64(g->options.stop_frame) == frame) hold(g, "S05");
}

void gdb_stub_exit(GdbStub* g, i32 code) {
  std::string exited = "W";
  // Only the low byte is sent: 1 gives "W01" and -1 gives "Wff".
  append_hex(exited, u32(code) & 0xFF, 2);
  reply(g, exited);
}

bool gdb_stub_killed(const GdbStub* g) { return g->killed; }

bool gdb_stub_holding(const GdbStub* g) { return g->holding; }
