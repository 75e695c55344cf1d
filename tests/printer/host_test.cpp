// Printing end to end through the command host, as a page calls it: the real command table,
// permission check, argument reading and worker pool, with the receipt viewer as the printer.
#include <gtest/gtest.h>

#include <chrono>

#include "escpos/encoder.h"
#include "escpos/receipt_json.h"
#include "lib/json.h"
#include "support.h"

namespace quorvia {
namespace {

using namespace std::chrono_literals;
using printer_test::Child;
using printer_test::FakeTools;
using printer_test::TempDir;
using printer_test::TestNetwork;

const std::string kHost = std::string(QUORVIA_BINARY_DIR) + "/quorvia-command-host";
const std::string kViewer = std::string(QUORVIA_BINARY_DIR) + "/quorvia-receipt-viewer";

const Json kReceipt = Json::parse(R"({"lines": [
  {"kind": "text", "text": "Quorvia Pharmacy", "align": "center", "large": true},
  {"kind": "pair", "left": "Paracetamol 500 mg \u00d72", "right": "\u20a61,000"},
  {"kind": "rule"},
  {"kind": "pair", "left": "Total", "right": "\u20a61,000", "bold": true}
]})");

// What the receipt looks like on 58 mm paper.
const char* kPaper = R"(+--------------------------------+
|Q u o r v i a   P h a r m a c y | [large]
|Paracetamol 500 mg x2     N1,000|
|--------------------------------|
|Total                     N1,000| [bold]
+~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~+ [partial cut]
)";

// The command host with its own per-user folders, started in the calling thread's namespace.
class Host {
 public:
  Host() : child_({kHost}, {{"XDG_DATA_HOME", (home_.path() / "data").string()},
                            {"XDG_CONFIG_HOME", (home_.path() / "config").string()}}) {}

  void send(int id, const std::string& command, const Json& args, const char* page = "bundle://localhost/index.html") {
    const Json call = {{"id", id}, {"page", page}, {"command", command}, {"args", args}};
    child_.write(call.dump() + "\n");
  }
  Json answer() {
    auto line = child_.read_line(30s);
    if (!line) return nullptr;
    return Json::parse(*line);
  }
  Json call(int id, const std::string& command, const Json& args) {
    send(id, command, args);
    return answer();
  }

 private:
  TempDir home_;
  Child child_;
};

Json ok(int id, const Json& value = nullptr) { return {{"id", id}, {"ok", value}}; }

TEST(PrintThroughHostTest, ToAPrintQueue) {
  FakeTools tools;  // the host inherits PATH with the fake lp first
  tools.add_lp();
  Host host;
  const Json settings = {{"connection", "system"}, {"printerName", "Front Desk"}, {"paperWidth", "58"}};
  EXPECT_EQ(host.call(1, "save_printer_settings", {{"settings", settings}}), ok(1));
  EXPECT_EQ(host.call(2, "print_receipt", {{"receipt", kReceipt}}), ok(2));

  Child viewer({kViewer, "--paper", "58", tools.lp_input_path().string()});
  EXPECT_EQ(viewer.read_rest(), kPaper);

  // A bad receipt is refused with plain text, and nothing is printed.
  const Json bad = Json::parse(R"({"lines": [{"kind": "text", "text": "ok"}, {"kind": "feed", "lines": 256}]})");
  const Json refused = host.call(3, "print_receipt", {{"receipt", bad}});
  ASSERT_TRUE(refused.contains("rejected")) << refused.dump();
  EXPECT_TRUE(refused["rejected"].is_string());
  EXPECT_EQ(host.call(4, "printer_settings", Json::object()),
            ok(4, Json::parse(R"({"connection": "system", "printerName": "Front Desk", "paperWidth": "58",
                                  "cashDrawer": false})")));
}

TEST(PrintThroughHostTest, ToANetworkPrinter) {
  std::string why_not;
  auto network = TestNetwork::create(why_not);
  if (!network) GTEST_SKIP() << "no network namespace (" << why_not << "); the host refuses loopback printers";

  std::unique_ptr<Child> printer;
  {
    auto inside = network->enter_printer();
    printer = std::make_unique<Child>(
        std::vector<std::string>{kViewer, "--paper", "58", "--listen", "10.44.0.2:9100", "--jobs", "2"},
        std::map<std::string, std::string>{}, /*merge_errors=*/true);
  }
  ASSERT_EQ(printer->read_line(), "quorvia-receipt-viewer: listening on 10.44.0.2:9100");

  std::unique_ptr<Host> host;
  {
    auto inside = network->enter_till();
    host = std::make_unique<Host>();
  }
  const Json settings = Json::parse(
      R"({"connection": "network", "host": " 10.44.0.2 ", "port": 9100, "paperWidth": "58", "cashDrawer": true})");
  EXPECT_EQ(host->call(1, "save_printer_settings", {{"settings", settings}}), ok(1));
  EXPECT_EQ(host->call(2, "print_receipt", {{"receipt", kReceipt}}), ok(2));
  EXPECT_EQ(host->call(3, "open_cash_drawer", Json::object()), ok(3));
  const std::size_t size = escpos::encode(escpos::read_receipt(kReceipt).value(), escpos::PaperWidth::Mm58).size();
  EXPECT_EQ(printer->read_rest(), "== job 1: " + std::to_string(size) + " bytes ==\n" + std::string(kPaper) +
                                      "== job 2: 7 bytes ==\n[drawer pulse: pin 2, 50 ms on, 500 ms off]\n");

  // A printer that does not answer: the call fails after about 5 s, and the main-thread
  // commands sent after it answer first, because the wait happens on a worker.
  const Json silent = {{"connection", "network"}, {"host", TestNetwork::kSilentAddress}, {"port", 9100}, {"paperWidth", "58"}};
  const auto started = std::chrono::steady_clock::now();
  host->send(4, "print_receipt", {{"receipt", kReceipt}, {"settings", silent}}, "http://localhost:3000/");
  host->send(5, "printer_settings", Json::object());
  EXPECT_EQ(host->answer()["id"], 5);
  const Json unreachable = host->answer();
  const auto waited = std::chrono::steady_clock::now() - started;
  const Json error = {{"code", "printer_unreachable"},
                     {"message", "Can't reach the printer at 10.44.0.9:9100. Check it is switched on and on the same "
                                 "network as this PC."}};
  EXPECT_EQ(unreachable, Json({{"id", 4}, {"error", error}}));
  EXPECT_GE(waited, 4500ms);
  EXPECT_LT(waited, 7s);
}

// A printer that never answers holds up no other printer: however many calls wait for it, a call
// to a working printer answers first, well within its own time limit (the 5 s connect timeout;
// waiting behind even one call to the dead printer would take that long).
TEST(PrintThroughHostTest, APrinterThatNeverAnswersHoldsUpNoOtherPrinter) {
  std::string why_not;
  auto network = TestNetwork::create(why_not);
  if (!network) GTEST_SKIP() << "no network namespace (" << why_not << "); the host refuses loopback printers";
  std::unique_ptr<printer_test::RecordingPrinter> printer;
  {
    auto inside = network->enter_printer();
    printer = std::make_unique<printer_test::RecordingPrinter>(TestNetwork::kPrinterAddress, 9100);
  }
  const Json dead = {{"connection", "network"}, {"host", TestNetwork::kSilentAddress}, {"port", 9100},
                     {"paperWidth", "58"}, {"cashDrawer", true}};
  const Json working = {{"connection", "network"}, {"host", TestNetwork::kPrinterAddress}, {"port", 9100},
                        {"paperWidth", "58"}};
  struct Case {
    const char* name;
    int dead_calls;
  };
  const Case kCases[] = {{"one drawer call", 1}, {"as many as the pool once had threads", 4}, {"a flood of drawer calls", 40}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Host> host;
    {
      auto inside = network->enter_till();
      host = std::make_unique<Host>();
    }
    for (int id = 1; id <= c.dead_calls; ++id) host->send(id, "open_cash_drawer", {{"settings", dead}});
    const auto started = std::chrono::steady_clock::now();
    host->send(1000, "print_receipt", {{"receipt", kReceipt}, {"settings", working}});
    const Json first = host->answer();
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(first, ok(1000));
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(printer->next_job().has_value());
    const Json later = host->answer();  // the dead printer's calls fail in their own time
    EXPECT_EQ(later.value("error", Json::object()).value("code", ""), "printer_unreachable") << later.dump();
  }
}

}  // namespace
}  // namespace quorvia
