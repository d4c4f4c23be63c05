/*
 * Turns a [HOST:]PORT text into a listening TCP socket and then into one accepted connection.
 * parse_endpoint yields the host and port, listen_endpoint resolves and binds them, and
 * accept_connection waits on the resulting Listener. Failures come back as an empty optional or an
 * empty UniqueFd, with the reason written through the caller's error pointer, which must therefore
 * be valid. Each descriptor is held by a UniqueFd from the moment it is created, so the early
 * exits close it.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "thrice/gdb_stub.h"

namespace thrice {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// Takes over other's descriptor and closes the one held before. Without the self test, a
// self-assignment would close the descriptor and then keep its number.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// Hands ownership to the caller: fd_ becomes -1, which the destructor skips.
int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::optional<Endpoint> parse_endpoint(std::string_view text, std::string* error) {
  const auto fail = [&](const std::string& what) -> std::optional<Endpoint> {
    *error = std::string("'").append(text).append("' is not [HOST:]PORT: ").append(what);
    return std::nullopt;
  };
  Endpoint endpoint;
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return fail("no ']' after the IPv6 address");
    if (close + 1 >= text.size() || text[close + 1] != ':') return fail("no ':PORT' after the address");
    // For "[::1]:1234" the bracket is at 4, so the host is the 3 characters from 1, "::1", and the
    // port starts at 6.
    endpoint.host = std::string(text.substr(1, close - 1));
    if (endpoint.host.empty()) return fail("the address in brackets is empty");
    port = text.substr(close + 2);
  } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    // The split is at the last colon, so another one left in the host means an IPv6 address
    // without brackets, whose port could not be told from its last group.
    const std::string_view host = text.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return fail("an IPv6 address goes in brackets, as [::1]:PORT");
    // ":PORT" names no host, so it gets the default, the loopback address.
    if (!host.empty()) endpoint.host = std::string(host);
    port = text.substr(colon + 1);
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The number must use up the whole text: "80x" stops early and is refused. 70000 fits unsigned
  // but not a port. Port 0 is accepted.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
    return fail("the port must be a number from 0 to 65535");
  }
  endpoint.port = static_cast<std::uint16_t>(value);
  return endpoint;
}

namespace {

std::string format_address(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(address, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) !=
      0) {
    return "?";
  }
  if (address->sa_family == AF_INET6) return std::string("[").append(host).append("]:").append(service);
  return std::string(host) + ":" + service;
}

}  // namespace

std::string peer_address(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "?";
  return format_address(reinterpret_cast<const sockaddr*>(&peer), length);
}

// Tries the resolved addresses in order and keeps the first that can be bound and listened on. If
// none works, the error gives the reason of the last one tried.
std::optional<Listener> listen_endpoint(const Endpoint& endpoint, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(endpoint.port);
  if (const int rc = ::getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    *error = "cannot resolve '" + endpoint.host + "': " + ::gai_strerror(rc);
    return std::nullopt;
  }
  std::string last_error = "no address to listen on";
  std::optional<Listener> result;
  for (addrinfo* ai = found; ai != nullptr && !result; ai = ai->ai_next) {
    UniqueFd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    if (!fd) {
      last_error = std::strerror(errno);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd.get(), 1) != 0) {
      // errno is saved before continue, since leaving the scope closes fd and may change it.
      last_error = std::strerror(errno);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // Asks the socket for its address because port 0 lets the system choose one; the Listener's
    // text then shows the real port.
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
      last_error = std::strerror(errno);
      continue;
    }
    result = Listener{std::move(fd), format_address(reinterpret_cast<const sockaddr*>(&bound), length)};
  }
  ::freeaddrinfo(found);
  if (!result) *error = "cannot listen on " + endpoint.host + ":" + service + ": " + last_error;
  return result;
}

// An empty UniqueFd with an empty error means that stop was set; with a text in error, the wait or
// the accept failed.
UniqueFd accept_connection(const Listener& listener, const std::atomic<bool>* stop, std::string* error) {
  error->clear();
  for (;;) {
    if (stop != nullptr && stop->load()) return UniqueFd();
    pollfd pfd{listener.fd.get(), POLLIN, 0};
    // With a stop flag the wait is cut into periods of kStopPollMillis so that the flag is looked
    // at again; without one it blocks until a connection comes.
    const int ready = ::poll(&pfd, 1, stop != nullptr ? kStopPollMillis : -1);
    if (ready < 0 && errno != EINTR) {
      *error = std::string("cannot wait for a connection: ") + std::strerror(errno);
      return UniqueFd();
    }
    // A timeout or an interrupted poll goes back to the stop test.
    if (ready <= 0) continue;
    UniqueFd fd(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) {
      // The peer may have given up between poll and accept; wait again.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      *error = std::string("cannot accept a connection: ") + std::strerror(errno);
      return UniqueFd();
    }
    // The protocol trades many small packets; do not hold them back.
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
  }
}

}  // namespace thrice
