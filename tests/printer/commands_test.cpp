// The five printing commands as the bridge runs them (argument reading, then the job), with a
// real printer.json in a temporary configuration folder and a fake `lp` that records each job.
#include <gtest/gtest.h>

#include "escpos/encoder.h"
#include "lib/commands.h"
#include "lib/commands_printer.h"
#include "printer/errors.h"
#include "support.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;
using printer_test::FakeTools;
using printer_test::read_file;
using printer_test::TempDir;
using printer_test::write_file;

// A command's answer as plain JSON, for comparing with expected values.
Json as_json(const Outcome& outcome) { return Json(std::get<Answer>(outcome)); }

const Json kReceipt = Json::parse(R"({"lines": [
  {"kind": "text", "text": "Quorvia Pharmacy", "align": "center", "large": true},
  {"kind": "pair", "left": "Paracetamol 500 mg \u00d72", "right": "\u20a61,000"},
  {"kind": "rule"},
  {"kind": "pair", "left": "Total", "right": "\u20a61,000", "bold": true}
]})");

escpos::Receipt receipt_struct() {
  return {{escpos::Text{"Quorvia Pharmacy", false, true, escpos::Align::Center},
           escpos::Pair{"Paracetamol 500 mg \u00d72", "\u20a61,000"}, escpos::Rule{},
           escpos::Pair{"Total", "\u20a61,000", true}}};
}

std::string as_text(const escpos::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

Json system_printer(const std::string& name, const std::string& width, std::optional<bool> drawer = std::nullopt) {
  Json settings = {{"connection", "system"}, {"printerName", name}, {"paperWidth", width}};
  if (drawer) settings["cashDrawer"] = *drawer;
  return settings;
}

class PrinterCommandsTest : public ::testing::Test {
 protected:
  PrinterCommandsTest() { ctx_.config_dir = config_.path() / "com.quorvia.desktop"; }

  // The bridge's path for one call, minus the permission check and the threads.
  Outcome call(std::string_view name, const Json& args = nullptr) {
    const Command* command = find_command(name);
    auto bound = command->bind(args, ctx_);
    if (!bound) return bound.error();
    return run_guarded(*command, bound.value());
  }

  fs::path settings_file() const { return ctx_.config_dir / "printer.json"; }

  void save(const Json& settings) {
    const Outcome saved = call("save_printer_settings", {{"settings", settings}});
    ASSERT_EQ(as_json(saved), Json(nullptr));
  }

  TempDir config_;
  CommandContext ctx_;
  FakeTools tools_;
};

Error error_of(const Outcome& outcome) {
  if (const auto* error = std::get_if<Error>(&outcome)) return *error;
  ADD_FAILURE() << "expected an error";
  return {};
}

TEST_F(PrinterCommandsTest, NothingIsSetUpUntilTheFirstSave) {
  tools_.add_lp();
  EXPECT_EQ(as_json(call("printer_settings")), Json(nullptr));
  EXPECT_EQ(error_of(call("print_receipt", {{"receipt", kReceipt}})), printer::printer_not_set_up());
  EXPECT_EQ(error_of(call("print_receipt", {{"receipt", kReceipt}, {"settings", nullptr}})),
            printer::printer_not_set_up());
  EXPECT_EQ(error_of(call("open_cash_drawer")), printer::printer_not_set_up());
  EXPECT_FALSE(tools_.lp_arguments());
}

TEST_F(PrinterCommandsTest, SavesTheExactFileAndReadsItBack) {
  struct Case {
    const char* name;
    Json settings;
    const char* file;
    Json answer;
  };
  const Case cases[] = {
      {"a print queue; members of the other kind are ignored",
       Json::parse(R"({"paperWidth": "80", "host": "10.0.0.5", "cashDrawer": true, "printerName": "Front Desk",
                       "connection": "system", "colour": "red"})"),
       "{\n  \"connection\": \"system\",\n  \"printerName\": \"Front Desk\",\n  \"paperWidth\": \"80\",\n"
       "  \"cashDrawer\": true\n}",
       Json::parse(R"({"connection": "system", "printerName": "Front Desk", "paperWidth": "80", "cashDrawer": true})")},
      {"a network printer: the host is kept with its spaces",
       Json::parse(R"({"connection": "network", "host": " 192.168.1.50 ", "port": 9100, "paperWidth": "58"})"),
       "{\n  \"connection\": \"network\",\n  \"host\": \" 192.168.1.50 \",\n  \"port\": 9100,\n"
       "  \"paperWidth\": \"58\",\n  \"cashDrawer\": false\n}",
       Json::parse(R"({"connection": "network", "host": " 192.168.1.50 ", "port": 9100, "paperWidth": "58",
                       "cashDrawer": false})")},
      {"names are written as given, escaped only where JSON needs it",
       system_printer("Caisse \u00c9t\u00e9 \"1\"", "58", false),
       "{\n  \"connection\": \"system\",\n  \"printerName\": \"Caisse \u00c9t\u00e9 \\\"1\\\"\",\n"
       "  \"paperWidth\": \"58\",\n  \"cashDrawer\": false\n}",
       system_printer("Caisse \u00c9t\u00e9 \"1\"", "58", false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save(c.settings);
    EXPECT_EQ(read_file(settings_file()), c.file);
    EXPECT_EQ(as_json(call("printer_settings")), c.answer);
  }
  // Only the file itself is left: no temporary files beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(ctx_.config_dir), fs::directory_iterator()), 1);
}

TEST_F(PrinterCommandsTest, DamagedFileReadsAsNotSetUp) {
  tools_.add_lp();
  const char* damaged[] = {
      "",
      "{",
      "[]",
      "null",
      R"({"connection": "system", "printerName": "Front Desk"})",
      R"({"connection": "system", "printerName": "Front Desk", "paperWidth": 58})",
      R"({"connection": "usb", "printerName": "Front Desk", "paperWidth": "58"})",
      R"({"connection": "network", "host": "192.168.1.50", "port": 70000, "paperWidth": "58"})",
      R"({"connection": "system", "printerName": "Front Desk", "paperWidth": "58", "cashDrawer": "yes"})",
  };
  fs::create_directories(ctx_.config_dir);
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    write_file(settings_file(), text);
    EXPECT_EQ(as_json(call("printer_settings")), Json(nullptr));
    EXPECT_EQ(error_of(call("print_receipt", {{"receipt", kReceipt}})), printer::printer_not_set_up());
  }
  EXPECT_FALSE(tools_.lp_arguments());
  // A later save repairs it.
  save(system_printer("Front Desk", "58"));
  EXPECT_EQ(as_json(call("printer_settings"))["printerName"], "Front Desk");
}

TEST_F(PrinterCommandsTest, RefusedSaveLeavesTheSavedFileUnchanged) {
  save(system_printer("Front Desk", "80", true));
  const std::string before = read_file(settings_file());
  const Json refused = Json::parse(R"({"connection": "network", "host": "8.8.8.8", "port": 9100, "paperWidth": "58"})");
  EXPECT_EQ(error_of(call("save_printer_settings", {{"settings", refused}})),
            printer::invalid_printer(printer::kNotOnShopNetwork));
  EXPECT_EQ(read_file(settings_file()), before);
}

TEST_F(PrinterCommandsTest, PrintsWithTheSavedSetUp) {
  tools_.add_lp();
  save(system_printer("Front Desk", "80"));
  ASSERT_EQ(as_json(call("print_receipt", {{"receipt", kReceipt}})), Json(nullptr));
  EXPECT_EQ(tools_.lp_arguments(), "-s\n-o\nraw\n-d\nFront Desk\n");
  // No drawer pulse in a receipt, whatever the set-up says.
  EXPECT_EQ(tools_.lp_input(), as_text(escpos::encode(receipt_struct(), escpos::PaperWidth::Mm80)));
}

TEST_F(PrinterCommandsTest, SettingsGivenWithACallServeThatCallOnlyAndAreNeverSaved) {
  tools_.add_lp();
  save(system_printer("Saved Queue", "80", true));
  const std::string saved = read_file(settings_file());

  ASSERT_EQ(as_json(call("print_receipt", {{"receipt", kReceipt}, {"settings", system_printer("Counter", "58")}})),
            Json(nullptr));
  EXPECT_EQ(tools_.lp_arguments(), "-s\n-o\nraw\n-d\nCounter\n");
  EXPECT_EQ(tools_.lp_input(), as_text(escpos::encode(receipt_struct(), escpos::PaperWidth::Mm58)));
  EXPECT_EQ(read_file(settings_file()), saved);

  ASSERT_EQ(as_json(call("print_receipt", {{"receipt", kReceipt}})), Json(nullptr));
  EXPECT_EQ(tools_.lp_arguments(), "-s\n-o\nraw\n-d\nSaved Queue\n");
}

TEST_F(PrinterCommandsTest, CashDrawerOpensOnlyWhenSetUp) {
  tools_.add_lp();
  EXPECT_EQ(error_of(call("open_cash_drawer", {{"settings", system_printer("Front Desk", "58")}})),
            printer::drawer_not_set_up());
  EXPECT_EQ(error_of(call("open_cash_drawer", {{"settings", system_printer("Front Desk", "58", false)}})),
            printer::drawer_not_set_up());
  EXPECT_FALSE(tools_.lp_arguments()) << "the printer must not be contacted";

  save(system_printer("Front Desk", "80", true));
  ASSERT_EQ(as_json(call("open_cash_drawer")), Json(nullptr));
  EXPECT_EQ(tools_.lp_input(), as_text(escpos::drawer_pulse()));
}

TEST_F(PrinterCommandsTest, PrintingErrorsReachThePage) {
  tools_.add_lp(FakeTools::Lp::Fails);
  EXPECT_EQ(error_of(call("print_receipt", {{"receipt", kReceipt}, {"settings", system_printer("Front Desk", "58")}})),
            printer::printer_failed("Front Desk"));
  EXPECT_EQ(error_of(call("open_cash_drawer", {{"settings", system_printer("   ", "58", true)}})),
            printer::invalid_printer(printer::kChooseAPrinter));
  const Json loopback = Json::parse(R"({"connection": "network", "host": "127.0.0.1", "port": 9100, "paperWidth": "58"})");
  EXPECT_EQ(error_of(call("print_receipt", {{"receipt", kReceipt}, {"settings", loopback}})),
            printer::invalid_printer(printer::kNotOnShopNetwork));
  EXPECT_EQ(std::get<Error>(printer_fault()), Error({"printer_failed", "Printing stopped unexpectedly. Try again."}));
}

TEST_F(PrinterCommandsTest, ListsThePrintQueues) {
  tools_.add_lpstat("Front_Desk\nBack_Office\n", 0);
  EXPECT_EQ(as_json(call("list_printers", Json::object())), Json::parse(R"(["Front_Desk", "Back_Office"])"));
}

TEST_F(PrinterCommandsTest, ArgumentsOfTheWrongShapeAreRefusedBeforeAnythingRuns) {
  tools_.add_lp();
  save(system_printer("Front Desk", "58", true));
  struct Case {
    const char* command;
    Json args;
    const char* key;
  };
  const Case cases[] = {
      {"print_receipt", Json::object(), "receipt"},
      {"print_receipt", {{"receipt", nullptr}}, "receipt"},
      {"print_receipt", {{"receipt", "lines"}}, "receipt"},
      {"print_receipt", {{"receipt", Json::parse(R"({"lines": [{"kind": "rule"}, {"kind": "image"}]})")}}, "receipt"},
      {"print_receipt", {{"receipt", kReceipt}, {"settings", "Front Desk"}}, "settings"},
      {"print_receipt", {{"receipt", kReceipt}, {"settings", {{"connection", "system"}, {"printerName", "x"}}}}, "settings"},
      {"open_cash_drawer", {{"settings", 5}}, "settings"},
      {"open_cash_drawer", {{"settings", Json::parse(R"({"connection": "system", "printerName": "x", "paperWidth": "58",
                                                          "cashDrawer": null})")}},
       "settings"},
      {"save_printer_settings", Json::object(), "settings"},
      {"save_printer_settings", {{"settings", nullptr}}, "settings"},
      {"save_printer_settings", {{"settings", Json::parse(R"({"connection": "network", "host": "192.168.1.50",
                                                              "port": 9100.5, "paperWidth": "58"})")}},
       "settings"},
  };
  const std::string file = read_file(settings_file());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + (" " + c.args.dump()));
    const Outcome outcome = call(c.command, c.args);
    ASSERT_TRUE(std::holds_alternative<Rejection>(outcome));
    const std::string& text = std::get<Rejection>(outcome).text;
    EXPECT_NE(text.find(c.command), std::string::npos) << text;
    EXPECT_NE(text.find('"' + std::string(c.key) + '"'), std::string::npos) << text;
  }
  EXPECT_FALSE(tools_.lp_arguments());
  EXPECT_EQ(read_file(settings_file()), file);
}

TEST_F(PrinterCommandsTest, SettingsFolderProblems) {
  // Missing ancestors are created.
  ctx_.config_dir = config_.path() / "a" / "b" / "com.quorvia.desktop";
  save(system_printer("Front Desk", "58"));
  EXPECT_TRUE(fs::exists(settings_file()));

  // A file where the folder should be.
  write_file(config_.path() / "blocked", "");
  ctx_.config_dir = config_.path() / "blocked" / "com.quorvia.desktop";
  EXPECT_EQ(error_of(call("save_printer_settings", {{"settings", system_printer("Front Desk", "58")}})),
            printer::settings_not_saved());

  // No configuration folder at all.
  ctx_.config_dir.clear();
  EXPECT_EQ(error_of(call("save_printer_settings", {{"settings", system_printer("Front Desk", "58")}})),
            printer::settings_folder_missing());
  EXPECT_EQ(as_json(call("printer_settings")), Json(nullptr));
  EXPECT_EQ(error_of(call("print_receipt", {{"receipt", kReceipt}})), printer::printer_not_set_up());
}

}  // namespace
}  // namespace quorvia
