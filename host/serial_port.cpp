#include "serial_port.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/scc.h"
#include "paths.h"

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
#include <sys/socket.h>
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
bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
bool set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
bool sockets_ready() { return true; }
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#endif

std::string system_error() { return std::strerror(errno); }

class FilePort final : public SerialPort {
 public:
  FilePort(std::FILE* file, std::string where) : file_(file), where_(std::move(where)) {}
  ~FilePort() override { std::fclose(file_); }
  void send(const u8* data, size_t size) override {
    std::fwrite(data, 1, size, file_);
    std::fflush(file_);
  }
  size_t receive(u8*, size_t) override { return 0; }
  std::string where() const override { return where_; }

 private:
  std::FILE* file_;
  std::string where_;
};

// One client at a time; a second one is turned away while the first is connected.
class TcpPort final : public SerialPort {
 public:
  TcpPort(Socket listener, u16 port) : listener_(listener), port_(port) {}
  ~TcpPort() override {
    drop_client();
    close_socket(listener_);
  }
  void send(const u8* data, size_t size) override {
    accept_client();
    while (client_ != NO_SOCKET && size > 0) {
      const auto n = ::send(client_, reinterpret_cast<const char*>(data), int(size), SEND_FLAGS);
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
    if (client_ == NO_SOCKET || room == 0) return 0;
    const auto n = ::recv(client_, reinterpret_cast<char*>(data), int(room), 0);
    if (n > 0) return size_t(n);
    if (n == 0 || !would_block()) drop_client();
    return 0;
  }
  std::string where() const override { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void accept_client() {
    for (;;) {
      const Socket s = ::accept(listener_, nullptr, nullptr);
      if (s == NO_SOCKET) return;
      if (client_ != NO_SOCKET || !set_nonblocking(s)) {
        close_socket(s);
        continue;
      }
      const int on = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
      client_ = s;
    }
  }
  void drop_client() {
    if (client_ != NO_SOCKET) close_socket(client_);
    client_ = NO_SOCKET;
  }

  Socket listener_;
  Socket client_ = NO_SOCKET;
  u16 port_;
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

std::unique_ptr<SerialPort> serial_open_tcp(u16 port, std::string& error) {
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
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 1) != 0 ||
      !set_nonblocking(s) || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = "cannot listen on " + where + ": " + system_error();
    close_socket(s);
    return nullptr;
  }
  return std::make_unique<TcpPort>(s, ntohs(address.sin_port));
}

std::unique_ptr<SerialPort> serial_open_pty(std::string& error) {
#ifdef _WIN32
  error = "pseudo-terminals are not available on Windows; use a file or a TCP port";
  return nullptr;
#else
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0 || !set_nonblocking(fd)) {
    error = "cannot open a pseudo-terminal: " + system_error();
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  const char* name = ptsname(fd);
  return std::make_unique<PtyPort>(fd, name ? name : "");
#endif
}

std::optional<SerialSetting> serial_parse_setting(const std::string& value) {
  if (value.empty()) return SerialSetting{SerialKind::None, {}, 0};
  if (value.rfind("file:", 0) == 0 && value.size() > 5) return SerialSetting{SerialKind::File, value.substr(5), 0};
  if (value.rfind("tcp:", 0) == 0) {
    unsigned port = 0;
    const char* end = value.data() + value.size();
    auto [p, ec] = std::from_chars(value.data() + 4, end, port);
    if (ec == std::errc() && p == end && port >= 1 && port <= 65535) return SerialSetting{SerialKind::Tcp, {}, u16(port)};
  }
  if (value == "pty") return SerialSetting{SerialKind::Pty, {}, 0};
  return std::nullopt;
}

std::unique_ptr<SerialPort> serial_open_setting(const std::string& value, std::string& error,
                                                const ProtectedFiles& protect) {
  const std::optional<SerialSetting> setting = serial_parse_setting(value);
  if (!setting) {
    error = "SERIAL_PORT \"" + value + "\" is not file:PATH, tcp:PORT (1-65535) or pty";
    return nullptr;
  }
  switch (setting->kind) {
    case SerialKind::File:
      return serial_open_file(path_from_utf8(setting->path), error, protect);
    case SerialKind::Tcp: return serial_open_tcp(setting->port, error);
    case SerialKind::Pty: return serial_open_pty(error);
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
  scc->serial_out = nullptr;
  scc->serial_user = nullptr;
}

void serial_pump(SerialLink* link, Scc* scc) {
  u8 bytes[512];
  for (;;) {
    const u32 room = SCC_HOST_QUEUE - scc->host_count;
    const size_t n = link->port->receive(bytes, std::min<size_t>(room, sizeof bytes));
    if (n == 0) return;
    scc_serial_receive(scc, bytes, u32(n));
  }
}
