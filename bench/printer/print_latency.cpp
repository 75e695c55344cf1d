// How long a receipt takes from the page's call to the printer: `print_receipt` for a 40-line
// receipt, sent to the command host as a page would, until the last byte reaches a TCP printer.
//
// The printer listens at 10.44.0.2:9100 in a network namespace made for the run, and the host
// runs in a second namespace joined to it by a veth pair: the program only prints to addresses on
// the shop's network, never to loopback. Needs root. Prints the median and the spread.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include "lib/json.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvia::Json;
using quorvia::printer_test::Child;
using quorvia::printer_test::TempDir;
using quorvia::printer_test::TestNetwork;

// Times print calls one after another, with both ends in this process: main plays the page,
// writing JSON lines to a child host process and reading its answers, while a background thread
// plays the printer. That thread stamps incoming data and queues one entry per connection behind a
// mutex, and main takes one entry for each print call it sends. The printer must be listening and
// the settings saved before the first print call. Both threads read the same steady clock, so
// their times can be subtracted.
constexpr int kWarmUp = 20;
// With 200 samples the p99 figure is the third largest time: index 197 of 0 to 199.
constexpr int kRuns = 200;

// A printer that notes when the last byte of each job arrived.
class TimingPrinter {
 public:
  TimingPrinter() {
    // A socket stays in the network namespace of the thread that creates it, so the constructor
    // has to run while that thread is in the printer's namespace.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9100);
    inet_pton(AF_INET, TestNetwork::kPrinterAddress, &address.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0)
      throw std::runtime_error("cannot listen on 10.44.0.2:9100");
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listener down wakes the blocked accept4 with an error, which ends serve(). The
  // descriptor is closed only after the join, so the thread cannot use a number that has been
  // reused.
  ~TimingPrinter() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  // When the last byte of the next job arrived, and how many bytes it had.
  std::pair<Clock::time_point, std::size_t> next_job() {
    std::unique_lock lock(mutex_);
    // The predicate also covers a job queued before this wait began. There is no time limit.
    done_.wait(lock, [this] { return !jobs_.empty(); });
    auto job = jobs_.front();
    jobs_.pop_front();
    return job;
  }

 private:
  void serve() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      char buffer[65536];
      std::size_t size = 0;
      Clock::time_point last_byte{};
      for (;;) {
        // A job ends when the client closes its connection or a read fails. The time is
        // overwritten after each read that brings data, so the wait for the close is not counted
        // in it.
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        last_byte = Clock::now();
        size += static_cast<std::size_t>(n);
      }
      ::close(client);
      {
        std::lock_guard lock(mutex_);
        jobs_.emplace_back(last_byte, size);
      }
      done_.notify_one();
    }
  }

  int listener_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::pair<Clock::time_point, std::size_t>> jobs_;
};

// Forty entries: 3 heading, 34 items, 3 closing. The total is the sum of the right-hand column,
// 100 * (1 + ... + 34) = 59,500; the quantities do not enter into it.
Json forty_line_receipt() {
  Json lines = Json::array();
  lines.push_back({{"kind", "text"}, {"text", "Quorvia Pharmacy"}, {"align", "center"}, {"large", true}});
  lines.push_back({{"kind", "text"}, {"text", "12 Allen Avenue, Ikeja \u00b7 Sale OFF-0042 \u00b7 14/03/2026 10:42"},
                   {"align", "center"}});
  lines.push_back({{"kind", "rule"}});
  for (int i = 1; i <= 34; ++i) {
    lines.push_back({{"kind", "pair"},
                     {"left", "Item " + std::to_string(i) + " Paracetamol 500 mg tablets \u00d7" + std::to_string(i % 5 + 1)},
                     {"right", "\u20a6" + std::to_string(100 * i) + ".00"}});
  }
  lines.push_back({{"kind", "rule"}});
  lines.push_back({{"kind", "pair"}, {"left", "Total"}, {"right", "\u20a659,500.00"}, {"bold", true}});
  lines.push_back({{"kind", "feed"}, {"lines", 3}});
  return {{"lines", lines}};
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nearest rank on a sorted copy; values must not be empty. For 200 values, p = 0.5 gives 99.5 +
// 0.5 = index 100, and p = 1.0 gives 199.5, cut to index 199.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string host_program = argc > 1 ? argv[1] : std::string(QUORVIA_BINARY_DIR) + "/quorvia-command-host";
  std::string why_not;
  auto network = TestNetwork::create(why_not);
  if (!network) {
    std::cerr << "print latency: cannot make the test network (" << why_not << ")\n";
    return 1;
  }
  std::unique_ptr<TimingPrinter> printer;
  {
    auto inside = network->enter_printer();
    printer = std::make_unique<TimingPrinter>();
  }
  // Declared before the host, so the folders outlive the process that uses them.
  TempDir home;
  std::unique_ptr<Child> host;
  {
    auto inside = network->enter_till();
    host = std::make_unique<Child>(std::vector<std::string>{host_program},
                                   std::map<std::string, std::string>{{"XDG_DATA_HOME", (home.path() / "data").string()},
                                                                      {"XDG_CONFIG_HOME", (home.path() / "config").string()}});
  }
  const auto call = [&](int id, const char* command, const Json& args) {
    // The newline ends the message; dump() without indentation keeps the JSON itself on one line.
    host->write(Json({{"id", id}, {"page", "bundle://localhost/index.html"}, {"command", command}, {"args", args}}).dump() +
                "\n");
  };

  const Json settings = {{"connection", "network"}, {"host", "10.44.0.2"}, {"port", 9100}, {"paperWidth", "80"}};
  call(0, "save_printer_settings", {{"settings", settings}});
  if (host->read_line() != R"({"id":0,"ok":null})") {
    std::cerr << "print latency: the host did not save the printer settings\n";
    return 1;
  }

  const Json args = {{"receipt", forty_line_receipt()}};
  std::vector<double> to_last_byte, to_answer;
  std::size_t job_size = 0;
  for (int run = 1; run <= kWarmUp + kRuns; ++run) {
    // Taken before the request is serialized, so building and writing the JSON line count in both
    // figures.
    const auto sent = Clock::now();
    call(run, "print_receipt", args);
    // The printer's entry is awaited first, so an early answer waits unread and the answer time
    // includes the wait for the connection's end.
    const auto [last_byte, size] = printer->next_job();
    const auto answer = host->read_line();
    const auto answered = Clock::now();
    if (!answer || answer->find("\"ok\":null") == std::string::npos) {
      std::cerr << "print latency: unexpected answer " << answer.value_or("(none)") << "\n";
      return 1;
    }
    if (run > kWarmUp) {
      to_last_byte.push_back(ms(last_byte - sent));
      to_answer.push_back(ms(answered - sent));
    }
    job_size = size;
  }

  std::printf("print_receipt, 40-line receipt (%zu bytes), command host -> TCP printer in a network namespace\n",
              job_size);
  std::printf("runs: %d (after %d warm-up)\n", kRuns, kWarmUp);
  std::printf("to the printer's last byte: median %.2f ms, p90 %.2f ms, p99 %.2f ms, min %.2f ms, max %.2f ms\n",
              percentile(to_last_byte, 0.5), percentile(to_last_byte, 0.9), percentile(to_last_byte, 0.99),
              percentile(to_last_byte, 0.0), percentile(to_last_byte, 1.0));
  std::printf("to the page's answer:       median %.2f ms, p90 %.2f ms\n", percentile(to_answer, 0.5),
              percentile(to_answer, 0.9));
  // The goal only changes this text; a missed goal still exits with 0.
  std::printf("goal: median <= 20 ms to the last byte: %s\n", percentile(to_last_byte, 0.5) <= 20.0 ? "met" : "NOT met");
  host->close_input();
  host->wait();
  return 0;
}
