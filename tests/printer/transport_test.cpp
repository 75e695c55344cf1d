// Delivery through real parts: fake print-system tools on PATH, and a TCP printer that records
// the bytes. The network printer lives at 10.44.0.2 in a network namespace that the test makes
// (as root); where none can be made, the socket code is tested on loopback below the address
// check, which refuses loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "printer/network.h"
#include "printer/transport.h"
#include "support.h"

namespace quorvia::printer {
namespace {

using namespace std::chrono_literals;
using printer_test::FakeTools;
using printer_test::RecordingPrinter;
using printer_test::TestNetwork;
using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Binary-safe: NUL, high bytes and line ends must reach the printer untouched.
const std::string kJob = std::string("\x1b@receipt\0\xff\r\n", 13) + "\x1dV\x42\x03";

// ---- Print queues ---------------------------------------------------------------------------

TEST(SystemQueueTest, HandsTheBytesToLpRawAndTheNameUntrimmed) {
  FakeTools tools;
  tools.add_lp();
  const std::string name = "  Front \"Desk\"; $(reboot) ";
  ASSERT_TRUE(send(System{name}, bytes_of(kJob)).ok());
  EXPECT_EQ(tools.lp_arguments(), "-s\n-o\nraw\n-d\n" + name + "\n");
  EXPECT_EQ(tools.lp_input(), kJob);
}

TEST(SystemQueueTest, LpThatDoesNotTakeTheJobIsPrinterFailed) {
  struct Case {
    const char* name;
    std::optional<FakeTools::Lp> lp;  // nullopt: no lp on PATH at all
    std::size_t job_size;
  };
  const Case cases[] = {
      {"lp exits with a failure", FakeTools::Lp::Fails, 100},
      {"lp cannot be started", std::nullopt, 100},
      // More than a pipe holds, so the write itself fails once lp has gone.
      {"lp ends without reading", FakeTools::Lp::IgnoresInput, 4 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTools tools;
    tools.hide_system_tools();
    if (c.lp) tools.add_lp(*c.lp);
    const std::vector<std::uint8_t> job(c.job_size, 'x');
    const Status status = send(System{"Counter 1"}, job);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, "printer_failed");
    EXPECT_EQ(status.error().message,
              "The printer \"Counter 1\" didn't take the receipt. Check it is switched on and has paper.");
  }
}

TEST(SystemQueueTest, BlankNameIsRefusedBeforeLpRuns) {
  FakeTools tools;
  tools.add_lp();
  EXPECT_EQ(send(System{"   "}, bytes_of(kJob)).error(), invalid_printer(kChooseAPrinter));
  EXPECT_FALSE(tools.lp_arguments());
}

TEST(ListTest, ListsTrimmedLinesInOrderWhateverTheExitStatus) {
  FakeTools tools;
  tools.add_lpstat("  Front_Desk  \n\n   \nBack_Office\r\n\tFront_Desk\nCaf\xe9", 1);
  EXPECT_EQ(list(), (std::vector<std::string>{"Front_Desk", "Back_Office", "Front_Desk", "Caf\uFFFD"}));
  EXPECT_EQ(tools.lpstat_arguments(), "-e\n");
}

TEST(ListTest, NoLpstatMeansNoPrinters) {
  FakeTools tools;
  tools.hide_system_tools();
  EXPECT_TRUE(list().empty());
}

// ---- Network printers -----------------------------------------------------------------------

class NetworkPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    network_ = TestNetwork::create(why_not);
    if (!network_)
      std::cout << "[   NOTE   ] no network namespace (" << why_not
                << "): the socket code is tested on loopback, below the address check\n";
  }

  // A printer at 10.44.0.2 inside the printer's namespace, or on loopback.
  std::unique_ptr<RecordingPrinter> start_printer(std::uint16_t port, bool reads = true) {
    if (!network_) return std::make_unique<RecordingPrinter>("127.0.0.1", 0, reads);
    auto inside = network_->enter_printer();
    return std::make_unique<RecordingPrinter>(TestNetwork::kPrinterAddress, port, reads);
  }

  std::string printer_host() const { return network_ ? TestNetwork::kPrinterAddress : "127.0.0.1"; }

  // From the till's namespace through the whole `send`, or on loopback straight to the socket code.
  Status deliver(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    if (!network_) return send_tcp(host, port, bytes);
    auto inside = network_->enter_till();
    return send(Network{host, port}, bytes);
  }

  std::unique_ptr<TestNetwork> network_;
};

TEST_F(NetworkPrinterTest, DeliversEveryByteAndCloses) {
  auto printer = start_printer(9100);
  // Spaces around the address are ignored (the address check only runs with a namespace).
  const std::string host = network_ ? " " + printer_host() + " " : printer_host();
  ASSERT_TRUE(deliver(host, printer->port(), bytes_of(kJob)).ok());
  EXPECT_EQ(printer->next_job(), kJob);
}

TEST_F(NetworkPrinterTest, DeliversALargeJobWhole) {
  auto printer = start_printer(9100);
  std::string job(3 << 20, '\0');
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>(i * 7919 % 251);
  ASSERT_TRUE(deliver(printer_host(), printer->port(), bytes_of(job)).ok());
  EXPECT_EQ(printer->next_job(), job);
}

TEST_F(NetworkPrinterTest, ReachesAnIpv6Printer) {
  if (!network_) GTEST_SKIP() << "needs a network namespace for a unique-local IPv6 address";
  std::unique_ptr<RecordingPrinter> printer;
  {
    auto inside = network_->enter_printer();
    printer = std::make_unique<RecordingPrinter>(TestNetwork::kPrinterAddress6, 9100);
  }
  ASSERT_TRUE(deliver(TestNetwork::kPrinterAddress6, 9100, bytes_of(kJob)).ok());
  EXPECT_EQ(printer->next_job(), kJob);
}

TEST_F(NetworkPrinterTest, RefusedConnectionIsUnreachable) {
  std::uint16_t closed_port = 9101;
  if (!network_) {
    // A port that was just free on loopback.
    RecordingPrinter probe("127.0.0.1", 0);
    closed_port = probe.port();
  }
  const auto started = Clock::now();
  const Status status = deliver(printer_host(), closed_port, bytes_of(kJob));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), printer_unreachable(printer_host(), closed_port));
  EXPECT_LT(Clock::now() - started, 2s);
}

TEST_F(NetworkPrinterTest, SilentPrinterGivesUpAfterFiveSeconds) {
  std::string host = TestNetwork::kSilentAddress;
  std::uint16_t port = 9100;
  // Without a namespace: a loopback listener whose queue is full drops further connection
  // attempts without an answer, just like a printer that is switched off.
  int full_listener = -1, queued = -1;
  if (!network_) {
    host = "127.0.0.1";
    full_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(full_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(full_listener, 0), 0);
    ::getsockname(full_listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&address), length), 0);
  }
  const auto started = Clock::now();
  const Status status = deliver(host, port, bytes_of(kJob));
  const auto waited = Clock::now() - started;
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), printer_unreachable(host, port));
  EXPECT_GE(waited, 4500ms);
  EXPECT_LT(waited, 7s);
  if (queued >= 0) ::close(queued);
  if (full_listener >= 0) ::close(full_listener);
}

// The write timeout applies to each write, as a socket's send timeout does: the send gives up 5 s
// after the bytes last moved. Here the first write moves what the buffers take and the next one
// moves little or nothing, so it ends after a few timeouts and never hangs.
TEST_F(NetworkPrinterTest, PrinterThatStopsTakingBytesIsUnreachable) {
  auto jammed = start_printer(9100, /*reads=*/false);
  // Far more than the socket buffers of both ends hold.
  const std::vector<std::uint8_t> job(16 << 20, 'x');
  const auto started = Clock::now();
  const Status status = deliver(printer_host(), jammed->port(), job);
  const auto waited = Clock::now() - started;
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), printer_unreachable(printer_host(), jammed->port()));
  EXPECT_GE(waited, 4500ms);
  EXPECT_LT(waited, 20s);
}

}  // namespace
}  // namespace quorvia::printer
