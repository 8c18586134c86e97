/*
 * Connects an emulated serial line to a file, a socket or a pseudo-terminal. serial_open_setting
 * turns the setting's text into one SerialPort; serial_attach then hooks it to the Scc, whose
 * outgoing bytes pass through serial_out one at a time, while serial_pump brings waiting input in
 * as far as the queue has room. Sockets and pseudo-terminals are nonblocking, so a silent or slow
 * peer does not hold up the caller. SocketPort has no thread: clients are accepted and checked
 * inside send and receive, so those calls must keep coming. The hook keeps plain pointers, so
 * serial_detach comes before the link or the port goes away.
 */
#include "serial_port.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/scc.h"
#include "paths.h"
#include "single_instance.h"

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket NO_SOCKET = INVALID_SOCKET;
void close_socket(Socket s) { closesocket(s); }
bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }
bool set_nonblocking(Socket s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}
bool sockets_ready() {
  // The static is initialised on the first call, so WSAStartup runs once and later calls repeat
  // its answer, a failure included.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}
constexpr int SEND_FLAGS = 0;
#else
using Socket = int;
constexpr Socket NO_SOCKET = -1;
void close_socket(Socket s) { ::close(s); }
// A call interrupted by a signal counts as nothing to do right now; the connection stays and the
// next call tries again.
bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
bool set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
bool sockets_ready() { return true; }
// Sending to a peer that has gone then fails with an error, which drops the client, instead of
// raising SIGPIPE, which by default ends the process.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#endif

std::string system_error() { return std::strerror(errno); }

class FilePort final : public SerialPort {
 public:
  // The port takes over the open file and closes it in its destructor.
  FilePort(std::FILE* file, std::string where) : file_(file), where_(std::move(where)) {}
  ~FilePort() override { std::fclose(file_); }
  void send(const u8* data, size_t size) override {
    std::fwrite(data, 1, size, file_);
    // Flushed on each send, so another program can follow the file while this one is still
    // writing.
    std::fflush(file_);
  }
  size_t receive(u8*, size_t) override { return 0; }
  std::string where() const override { return where_; }

 private:
  std::FILE* file_;
  std::string where_;
};

// Whether the connected peer has closed its end; what it sent before is still to be read.
bool peer_hung_up(Socket s) {
#ifdef _WIN32
  char byte;
  return ::recv(s, &byte, 1, MSG_PEEK) == 0;
#else
  // The zero timeout makes this a look without waiting. POLLRDHUP is reported even while bytes are
  // unread; POLLHUP and POLLERR come without being asked for.
  pollfd p{s, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#endif
}

// One client at a time on a listening socket; a second one is turned away while the first is
// connected, and the next one is taken as soon as the first has hung up. With a token, a client
// is heard and sent to only once its first line is the token.
class SocketPort final : public SerialPort {
 public:
  SocketPort(Socket listener, std::string where, std::string token, bool same_user_only)
      : listener_(listener), where_(std::move(where)), token_(std::move(token)), same_user_only_(same_user_only) {}
  ~SocketPort() override {
    drop_client();
    close_socket(listener_);
    if (!unlink_path_.empty()) ::remove(unlink_path_.c_str());
  }
  void send(const u8* data, size_t size) override {
    // Accepting here lets a byte reach a client that has just connected. The token is read in
    // receive, though, so with a token set the bytes sent before that are dropped.
    accept_client();
    while (client_ != NO_SOCKET && admitted_ && size > 0) {
      const auto n = ::send(client_, reinterpret_cast<const char*>(data), int(size), SEND_FLAGS);
      // A send may take only part: if 4 of 10 bytes go, the next round offers the other 6.
      if (n > 0) {
        data += n;
        size -= size_t(n);
      } else if (n < 0 && would_block()) {
        return;  // the client is not reading: the rest is lost, as on a line without flow control
      } else {
        drop_client();
      }
    }
  }
  size_t receive(u8* data, size_t room) override {
    accept_client();
    if (client_ != NO_SOCKET && !admitted_) admit();
    // A room of 0 has to return before recv, because a read of no bytes answers 0 and would be
    // taken for a hang-up.
    if (client_ == NO_SOCKET || !admitted_ || room == 0) return 0;
    const auto n = ::recv(client_, reinterpret_cast<char*>(data), int(room), 0);
    if (n > 0) return size_t(n);
    // A result of 0 means the peer has closed and everything it sent has been read. Only now can a
    // waiting client take its place; its bytes come with the next call.
    if (n == 0 || !would_block()) {
      drop_client();
      accept_client();
    }
    return 0;
  }
  std::string where() const override { return where_; }
  // The socket's file, removed with the port.
  void remove_at_close(std::string path) { unlink_path_ = std::move(path); }

 private:
  void accept_client() {
    // A client that hung up is kept until what it sent has been read; the next one waits.
    if (client_ != NO_SOCKET && peer_hung_up(client_)) return;
    // The loop runs until no connection is waiting. Once a client is taken it goes on, so others
    // already in line are closed at once instead of being left hanging.
    for (;;) {
      const Socket s = ::accept(listener_, nullptr, nullptr);
      if (s == NO_SOCKET) return;
      if (client_ != NO_SOCKET || !set_nonblocking(s) || (same_user_only_ && !socket_peer_is_this_user(int(s)))) {
        close_socket(s);
        continue;
      }
      // TCP_NODELAY is a TCP option, and same_user_only_ marks the Unix socket, which has none. It
      // matters here because serial_out sends single bytes, which TCP might otherwise hold back to
      // gather more.
      if (!same_user_only_) {
        const int on = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
      }
      client_ = s;
      // An empty token admits the client straight away. heard_ is cleared so that a half-sent line
      // from the client before does not become part of this one's.
      admitted_ = token_.empty();
      heard_.clear();
    }
  }
  // Reads the client's first line and compares it with the token; any other line, or one too
  // long to be it, ends the connection.
  void admit() {
    // One byte is read at a time so that nothing behind the line feed is taken: that already
    // belongs to the serial line. An unfinished line stays in heard_ until the next call.
    char c;
    for (;;) {
      const auto n = ::recv(client_, &c, 1, 0);
      if (n < 0 && would_block()) return;
      if (n <= 0) return drop_client();
      if (c == '\n') {
        if (!heard_.empty() && heard_.back() == '\r') heard_.pop_back();
        if (heard_ != token_) return drop_client();
        admitted_ = true;
        return;
      }
      heard_.push_back(c);
      // The extra character leaves room for a carriage return: for the token "abc", "abc\r" may
      // still be followed by a line feed, while a fifth character ends the connection.
      if (heard_.size() > token_.size() + 1) return drop_client();
    }
  }
  void drop_client() {
    if (client_ != NO_SOCKET) close_socket(client_);
    client_ = NO_SOCKET;
    admitted_ = false;
  }

  Socket listener_;
  Socket client_ = NO_SOCKET;
  std::string where_;
  std::string token_;
  bool same_user_only_;
  bool admitted_ = false;
  std::string heard_;
  std::string unlink_path_;
};

#ifndef _WIN32
class PtyPort final : public SerialPort {
 public:
  PtyPort(int fd, std::string where) : fd_(fd), where_(std::move(where)) {}
  ~PtyPort() override { ::close(fd_); }
  void send(const u8* data, size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n <= 0) return;  // no terminal open on the other side, or it is not reading
      data += n;
      size -= size_t(n);
    }
  }
  size_t receive(u8* data, size_t room) override {
    // Nothing to read and no terminal on the other side both come out as 0, and the descriptor
    // stays open, so a terminal may be attached later or again.
    const ssize_t n = room ? ::read(fd_, data, room) : 0;
    return n > 0 ? size_t(n) : 0;
  }
  std::string where() const override { return where_; }

 private:
  int fd_;
  std::string where_;
};
#endif

void serial_out(void* user, u8 byte, f64 time) {
  auto* link = static_cast<SerialLink*>(user);
  // The count before the increment picks out the first byte: after bytes at 1.0, 1.1 and 1.2, sent
  // is 3, first_time 1.0 and last_time 1.2.
  if (link->sent++ == 0) link->first_time = time;
  link->last_time = time;
  link->port->send(&byte, 1);
}

}  // namespace

std::unique_ptr<SerialPort> serial_open_file(const std::filesystem::path& path, std::string& error,
                                             const ProtectedFiles& protect) {
  std::FILE* f = file_open_log(path, protect, error);
  if (!f) return nullptr;
  return std::make_unique<FilePort>(f, path.string());
}

std::unique_ptr<SerialPort> serial_open_tcp(u16 port, std::string& error, const std::string& token) {
  const std::string where = "127.0.0.1:" + std::to_string(port);
  if (!sockets_ready()) {
    error = "cannot listen on " + where + ": the network library did not start";
    return nullptr;
  }
  const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == NO_SOCKET) {
    error = "cannot listen on " + where + ": " + system_error();
    return nullptr;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Bound to the loopback address, the port can be reached from this computer alone.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  // The steps depend on their order, and the first failure skips the rest. getsockname writes the
  // bound address back over the requested one.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 1) != 0 ||
      !set_nonblocking(s) || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = "cannot listen on " + where + ": " + system_error();
    close_socket(s);
    return nullptr;
  }
  // The number is the one actually bound, so for a requested port 0 where() tells the port the
  // system picked.
  return std::make_unique<SocketPort>(s, "127.0.0.1:" + std::to_string(ntohs(address.sin_port)), token, false);
}

std::unique_ptr<SerialPort> serial_open_pty(std::string& error) {
#ifdef _WIN32
  error = "pseudo-terminals are not available on Windows; use a file or a TCP port";
  return nullptr;
#else
  // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal.
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  // Raw, as a serial line is: no echo, no line editing, no CR/NL mapping, no signals, so the
  // X68000 never hears its own output and every byte passes as it is.
  termios mode{};
  const auto make_raw = [&] {
    if (tcgetattr(fd, &mode) != 0) return false;
    cfmakeraw(&mode);
    return tcsetattr(fd, TCSANOW, &mode) == 0;
  };
  // The test of fd comes first because each later step uses it, and the other side cannot be
  // opened until grantpt and unlockpt have run.
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0 || !set_nonblocking(fd) || !make_raw()) {
    error = "cannot open a pseudo-terminal: " + system_error();
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  // ptsname may reuse its buffer on the next call, so the name is copied into the port's own
  // string; it is what a terminal program opens.
  const char* name = ptsname(fd);
  return std::make_unique<PtyPort>(fd, name ? name : "");
#endif
}

std::unique_ptr<SerialPort> serial_open_unix(const std::filesystem::path& path, std::string& error,
                                             const std::string& token) {
#ifdef _WIN32
  (void)token;
  error = "cannot listen on " + path.string() + ": Unix sockets are not available here; use a TCP port";
  return nullptr;
#else
  const std::string where = path.string();
  const auto cannot = [&](const std::string& why) {
    error = "cannot listen on " + where + ": " + why;
    return nullptr;
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte is kept for the terminating zero, so a sun_path of 108 bytes takes 107 characters.
  if (where.empty() || where.size() >= sizeof address.sun_path) return cannot("the path is too long for a socket");
  where.copy(address.sun_path, where.size());
  // A socket of ours left by a run that ended is taken over; any other file stays.
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link counts as a file that is not a socket, even
  // when it points to one.
  if (::lstat(where.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return cannot("a file that is not a socket is there");
    if (st.st_uid != ::geteuid()) return cannot("the socket there is another user's");
    ::unlink(where.c_str());
  }
  const Socket s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s == NO_SOCKET) return cannot(system_error());
  // Only this user may connect: the socket's file is made so, and each peer is checked too.
  if (::fchmod(s, 0600) != 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(where.c_str(), 0600) != 0 || ::listen(s, 1) != 0 || !set_nonblocking(s)) {
    // The error text is fetched before the socket is closed, since closing may change errno.
    const std::string why = system_error();
    close_socket(s);
    return cannot(why);
  }
  auto port = std::make_unique<SocketPort>(s, where, token, true);
  // Set only now that bind has made the file, so the port removes a socket it created itself.
  port->remove_at_close(where);
  return port;
#endif
}

std::optional<SerialSetting> serial_parse_setting(const std::string& value) {
  // An empty value is a valid choice of no port, unlike nullopt, which stands for text that cannot
  // be understood.
  if (value.empty()) return SerialSetting{SerialKind::None, {}, 0};
  // rfind with position 0 tests the beginning alone, and a bare "file:" without a path is refused.
  if (value.rfind("file:", 0) == 0 && value.size() > 5) return SerialSetting{SerialKind::File, value.substr(5), 0};
  if (value.rfind("tcp:", 0) == 0) {
    unsigned port = 0;
    const char* end = value.data() + value.size();
    auto [p, ec] = std::from_chars(value.data() + 4, end, port);
    // The number must reach the end of the text and be in range: "tcp:80x" stops early and
    // "tcp:70000" is too large, so both fall through the remaining tests to nullopt.
    if (ec == std::errc() && p == end && port >= 1 && port <= 65535) return SerialSetting{SerialKind::Tcp, {}, u16(port)};
  }
  if (value == "pty") return SerialSetting{SerialKind::Pty, {}, 0};
  if (value.rfind("unix:", 0) == 0 && value.size() > 5) return SerialSetting{SerialKind::Unix, value.substr(5), 0};
  return std::nullopt;
}

std::unique_ptr<SerialPort> serial_open_setting(const std::string& value, std::string& error,
                                                const ProtectedFiles& protect, const std::string& token) {
  const std::optional<SerialSetting> setting = serial_parse_setting(value);
  if (!setting) {
    error = "SERIAL_PORT \"" + value + "\" is not file:PATH, tcp:PORT (1-65535), unix:PATH or pty";
    return nullptr;
  }
  switch (setting->kind) {
    case SerialKind::File:
      return serial_open_file(path_from_utf8(setting->path), error, protect);
    case SerialKind::Tcp: return serial_open_tcp(setting->port, error, token);
    case SerialKind::Unix: return serial_open_unix(path_from_utf8(setting->path), error, token);
    case SerialKind::Pty: return serial_open_pty(error);
    // No port was asked for: the result is null but error is left as it was, which tells this
    // apart from a failed opening.
    case SerialKind::None: break;
  }
  return nullptr;
}

void serial_attach(SerialLink* link, Scc* scc, SerialPort* port) {
  *link = SerialLink{port, 0, 0.0, 0.0};
  scc->serial_out = serial_out;
  scc->serial_user = link;
}

void serial_detach(Scc* scc) {
  // With both fields cleared the Scc no longer leads to the link, so link and port may then be
  // released.
  scc->serial_out = nullptr;
  scc->serial_user = nullptr;
}

void serial_pump(SerialLink* link, Scc* scc) {
  u8 bytes[512];
  for (;;) {
    // Taken afresh each round, because the bytes just handed over use up room: with 700 free, the
    // first round asks for at most 512. A full queue gives 0, which still lets a SocketPort accept
    // and admit a client before the loop ends; unread bytes wait in the port.
    const u32 room = SCC_HOST_QUEUE - scc->host_count;
    const size_t n = link->port->receive(bytes, std::min<size_t>(room, sizeof bytes));
    if (n == 0) return;
    scc_serial_receive(scc, bytes, u32(n));
  }
}
