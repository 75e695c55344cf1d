// quorvia-receipt-viewer: shows what a receipt printer would print for an ESC/POS byte stream.
//
//   quorvia-receipt-viewer [--paper 58|80] [FILE]
//       Reads the stream from FILE (or standard input when FILE is absent or "-").
//   quorvia-receipt-viewer [--paper 58|80] --listen ADDRESS:PORT [--jobs N] [--save DIR]
//       A virtual network printer: accepts connections on ADDRESS:PORT ("[v6]:PORT" for IPv6),
//       reads each one to its end and shows it as one job; stops after N jobs when --jobs is
//       given. --save keeps each job's bytes as DIR/job-N.bin. Writes "listening on ..." to
//       standard error once connections are accepted.
//
// --paper sets the characters per line used for justification: 32 for 58 mm, 48 for 80 mm (the
// default).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "view.h"

namespace {

struct Options {
  std::size_t columns = 48;
  std::string file = "-";
  std::string listen;
  long jobs = -1;
  std::string save_dir;
};

int usage() {
  std::cerr << "usage: quorvia-receipt-viewer [--paper 58|80] [FILE]\n"
               "       quorvia-receipt-viewer [--paper 58|80] --listen ADDRESS:PORT [--jobs N] [--save DIR]\n";
  return 2;
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--paper" && has_value) {
      const std::string width = argv[++i];
      if (width != "58" && width != "80") return std::nullopt;
      options.columns = width == "58" ? 32 : 48;
    } else if (arg == "--listen" && has_value) {
      options.listen = argv[++i];
    } else if (arg == "--jobs" && has_value) {
      options.jobs = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--save" && has_value) {
      options.save_dir = argv[++i];
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      options.file = arg;
    }
  }
  return options;
}

std::vector<std::uint8_t> read_stream(std::istream& in) {
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "a.b.c.d:port" or "[v6]:port".
std::optional<std::pair<sockaddr_storage, socklen_t>> listen_address(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = text.substr(0, colon);
  const int port = std::atoi(text.c_str() + colon + 1);
  if (port <= 0 || port > 65535) return std::nullopt;
  sockaddr_storage storage{};
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) != 1) return std::nullopt;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    return std::make_pair(storage, socklen_t{sizeof(sockaddr_in6)});
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1) return std::nullopt;
  v4->sin_family = AF_INET;
  v4->sin_port = htons(static_cast<std::uint16_t>(port));
  return std::make_pair(storage, socklen_t{sizeof(sockaddr_in)});
}

std::vector<std::uint8_t> read_connection(int fd) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

int serve(const Options& options) {
  const auto address = listen_address(options.listen);
  if (!address) return usage();
  const int server = ::socket(address->first.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr*>(&address->first), address->second) != 0 ||
      ::listen(server, 16) != 0) {
    std::cerr << "quorvia-receipt-viewer: cannot listen on " << options.listen << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::cerr << "quorvia-receipt-viewer: listening on " << options.listen << std::endl;
  for (long job = 1; options.jobs < 0 || job <= options.jobs; ++job) {
    const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) {
        --job;
        continue;
      }
      return 1;
    }
    const auto bytes = read_connection(client);
    ::close(client);
    if (!options.save_dir.empty()) {
      std::ofstream(options.save_dir + "/job-" + std::to_string(job) + ".bin", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::cout << "== job " << job << ": " << bytes.size() << " bytes ==\n"
              << quorvia::receipt_view::render(bytes, options.columns) << std::flush;
  }
  ::close(server);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) return usage();
  if (!options->listen.empty()) return serve(*options);

  std::vector<std::uint8_t> bytes;
  if (options->file == "-") {
    bytes = read_stream(std::cin);
  } else {
    std::ifstream in(options->file, std::ios::binary);
    if (!in) {
      std::cerr << "quorvia-receipt-viewer: cannot read " << options->file << "\n";
      return 1;
    }
    bytes = read_stream(in);
  }
  std::cout << quorvia::receipt_view::render(bytes, options->columns);
  return 0;
}
