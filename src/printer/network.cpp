/*
 * Delivers one block of bytes to a printer over a TCP connection of its own. send_tcp turns the
 * address text into a socket address, connects within the timeout, switches the socket to blocking
 * with a send limit, then writes everything. The order matters: the connect wait relies on
 * non-blocking mode, the write loop on blocking mode. A failure at these steps becomes
 * printer_unreachable, and the socket closes when send_tcp returns.
 */
#include "printer/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "printer/errors.h"

namespace quorvia::printer {

namespace {

using Clock = std::chrono::steady_clock;

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family() const { return storage.ss_family; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Tries IPv4, then IPv6. inet_pton takes numeric text only, so no name lookup can block here, and
// a host name gives nullopt.
std::optional<SocketAddress> socket_address(std::string_view host, std::uint16_t port) {
  const std::string text(host);
  SocketAddress address;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    address.length = sizeof(sockaddr_in);
    return address;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    address.length = sizeof(sockaddr_in6);
    return address;
  }
  return std::nullopt;
}

// Owns the descriptor, so every return path of send_tcp closes it; a copy would close the same
// number twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A non-blocking connect, waited for with poll, so that an address where nothing answers costs
// `timeout` and not the system's minutes-long default.
bool connect_within(const Socket& socket, const SocketAddress& address, std::chrono::milliseconds timeout) {
  if (::connect(socket.get(), address.get(), address.length) == 0) return true;
  // EINPROGRESS is the normal answer of a non-blocking connect. After EINTR the attempt also
  // carries on by itself, so both go on to the wait.
  if (errno != EINPROGRESS && errno != EINTR) return false;

  const auto deadline = Clock::now() + timeout;
  pollfd waiting{socket.get(), POLLOUT, 0};
  for (;;) {
    // Worked out afresh on each pass, so an interrupted poll doesn't restart the full timeout:
    // with 5000 ms and a signal after 2000, the next poll gets about 3000.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready > 0) break;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
  // Readiness only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
  // otherwise the error, such as a refused connection.
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool make_blocking_with_send_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  // timeval wants whole seconds and the remainder apart: 1500 ms becomes tv_sec 1 and tv_usec
  // 500000. The limit applies to each send call, not to the whole transfer.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(seconds.count());
  limit.tv_usec = static_cast<suseconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds).count());
  return ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

// MSG_NOSIGNAL: a printer that closes early is an error value here, not a SIGPIPE that ends the
// program.
bool send_all(const Socket& socket, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // includes the write timeout (EAGAIN)
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Status send_tcp(std::string_view host, std::uint16_t port, std::span<const std::uint8_t> bytes,
                std::chrono::milliseconds timeout) {
  const auto address = socket_address(host, port);
  if (!address) return printer_unreachable(host, port);
  Socket socket(::socket(address->family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return printer_unreachable(host, port);
  if (!connect_within(socket, *address, timeout)) return printer_unreachable(host, port);
  if (!make_blocking_with_send_timeout(socket, timeout)) return printer_unreachable(host, port);
  // The whole receipt goes in one write: let it leave at once rather than wait on Nagle's rule.
  const int on = 1;
  ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (!send_all(socket, bytes)) return printer_unreachable(host, port);
  return ok_status();
}

}  // namespace quorvia::printer
