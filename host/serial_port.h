#pragma once
// Host ends for the X68000's RS-232C port (channel A of the SCC): a file that records what the
// X68000 sends, a TCP port on 127.0.0.1 or a Unix socket with one client, or a pseudo-terminal.
// Nothing is opened unless the user names one.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/types.h"
#include "file_access.h"

struct Scc;

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Bytes the X68000 sent. A peer that is not there or not reading loses them, as a line would.
  virtual void send(const u8* data, size_t size) = 0;
  // Up to `room` bytes that arrived from the peer, without waiting.
  virtual size_t receive(u8* data, size_t room) = 0;
  // Where the port is, for messages: the file, "127.0.0.1:PORT" or the terminal's device.
  virtual std::string where() const = 0;
};

// A file written in place from its start, as the stream it is (file_open_log): a new file, an
// empty one or a log of ours by its name (NAME.log). Any other file, and what no output may
// replace (a folder, a read-only file, one of `protect`), is refused and left as it was.
std::unique_ptr<SerialPort> serial_open_file(const std::filesystem::path& path, std::string& error,
                                             const ProtectedFiles& protect = {});
// Listens on 127.0.0.1 only; port 0 takes a free port, which where() then names. One client at a
// time; the next is taken as soon as one hangs up. With a token, a client is heard only once it
// has sent the token as its first line, and is dropped when that line is anything else.
std::unique_ptr<SerialPort> serial_open_tcp(u16 port, std::string& error, const std::string& token = {});
// Listens on a Unix socket at `path` that only this user may use (mode 0600, and each peer's user
// checked); otherwise as serial_open_tcp. A socket of this user's left there is replaced.
std::unique_ptr<SerialPort> serial_open_unix(const std::filesystem::path& path, std::string& error,
                                             const std::string& token = {});
// A new pseudo-terminal; where() names the device a terminal program opens.
std::unique_ptr<SerialPort> serial_open_pty(std::string& error);
enum class SerialKind : u8 { None, File, Tcp, Pty, Unix };

struct SerialSetting {
  SerialKind kind;
  std::string path;
  u16 port;
};

// A SERIAL_PORT value read; nothing when it is none of the forms below.
std::optional<SerialSetting> serial_parse_setting(const std::string& value);
// From the SERIAL_PORT setting: "" (nothing: null without an error), "file:PATH", "tcp:PORT",
// "unix:PATH" or "pty". A file is checked against `protect` as serial_open_file does; `token`
// is the one a TCP or Unix-socket client must send first, when not empty.
std::unique_ptr<SerialPort> serial_open_setting(const std::string& value, std::string& error,
                                                const ProtectedFiles& protect = {}, const std::string& token = {});

// Channel A of a machine's SCC wired to a port: what the X68000 sends goes to the port as it
// leaves the line; each serial_pump hands what the peer sent to the SCC, as much as it takes.
struct SerialLink {
  SerialPort* port;
  u64 sent;
  f64 first_time, last_time;  // emulated seconds of the first and latest byte sent
};

void serial_attach(SerialLink* link, Scc* scc, SerialPort* port);
void serial_detach(Scc* scc);
void serial_pump(SerialLink* link, Scc* scc);
