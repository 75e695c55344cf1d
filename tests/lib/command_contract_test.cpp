// The command table is the contract between pages and the program: these tests hold each row to
// what it states (thread, access, arguments) and hold the till pages' own list of the commands
// they call to the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include <unistd.h>

#include "lib/commands.h"

namespace quorvia {
namespace {

TEST(CommandTable, ListsEveryCommandWithItsThreadAndAccess) {
  using enum Runs;
  using enum Access;
  struct Row {
    std::string_view name;
    Runs runs;
    Access access;
  };
  const Row kRows[] = {
      {"hosted_url", Main, BuiltinPages},
      {"check_update", Background, BuiltinPages},
      {"install_update", Background, BuiltinPages},
      {"list_printers", Background, BuiltinAndHostedPages},
      {"printer_settings", Main, BuiltinAndHostedPages},
      {"save_printer_settings", Main, BuiltinAndHostedPages},
      {"print_receipt", Background, BuiltinAndHostedPages},
      {"open_cash_drawer", Background, BuiltinAndHostedPages},
      {"store_get", Main, BuiltinAndHostedPages},
      {"store_set", Main, BuiltinAndHostedPages},
      {"store_set_many", Main, BuiltinAndHostedPages},
      {"store_delete", Main, BuiltinAndHostedPages},
      {"store_all", Main, BuiltinAndHostedPages},
      {"store_keys", Main, BuiltinAndHostedPages},
  };
  const auto table = command_table();
  ASSERT_EQ(table.size(), std::size(kRows)) << "a command was added or removed: list it here";
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_EQ(table[i].name, kRows[i].name);
    EXPECT_EQ(table[i].runs, kRows[i].runs);
    EXPECT_EQ(table[i].access, kRows[i].access);
    EXPECT_EQ(find_command(kRows[i].name), &table[i]);
  }
}

// A value of each shape that the binders accept, and one they refuse (none for "any JSON").
Json accepted(ArgShape shape) {
  switch (shape) {
    case ArgShape::String: return "local";
    case ArgShape::AnyJson: return {{"n", 1}};
    case ArgShape::KeyValuePairs: return Json::array({Json::array({"k", 1})});
    case ArgShape::Receipt: return {{"lines", Json::array({{{"kind", "rule"}}})}};
    case ArgShape::PrinterSettings:
      return {{"connection", "network"}, {"host", "192.168.1.50"}, {"port", 9100}, {"paperWidth", "80"},
              {"cashDrawer", true}};
  }
  return nullptr;
}

std::optional<Json> refused(ArgShape shape) {
  if (shape == ArgShape::AnyJson) return std::nullopt;
  if (shape == ArgShape::String) return 7;
  return "text";
}

struct BindingTest : ::testing::Test {
  BindingTest() {
    context.config_dir = std::filesystem::temp_directory_path() / ("quorvia-contract-" + std::to_string(::getpid()));
  }
  // Binding only reads the arguments (and the saved printer set-up, of which there is none here);
  // no job runs, so no store, printer or feed is touched.
  // The rejection's text, or nothing when the call was bound.
  std::optional<std::string> bind(const Command& command, const Json& args) {
    auto bound = command.bind(args, context);
    if (bound) return std::nullopt;
    return std::move(bound).error().text;
  }
  CommandContext context;
};

// Each row lists exactly what its binder reads: every listed argument is read (missing or of the
// wrong shape, it is refused by name), and the listed arguments are all a call needs.
TEST_F(BindingTest, EachRowListsTheArgumentsItsBinderReads) {
  for (const Command& command : command_table()) {
    SCOPED_TRACE(command.name);
    Json args = Json::object();
    for (const Arg& arg : command.args) args[std::string(arg.key)] = accepted(arg.shape);
    Json with_extra = args;
    with_extra["not_an_argument"] = 1;
    EXPECT_EQ(bind(command, args), std::nullopt) << "the listed arguments should be all a call needs";
    EXPECT_EQ(bind(command, with_extra), std::nullopt) << "keys a command does not take are ignored";

    for (const Arg& arg : command.args) {
      const std::string key(arg.key);
      SCOPED_TRACE(key);
      const std::string named = "\"" + key + "\"";
      Json without = args;
      without.erase(key);
      Json null_given = args;
      null_given[key] = nullptr;
      if (arg.optional) {
        EXPECT_EQ(bind(command, without), std::nullopt);
        EXPECT_EQ(bind(command, null_given), std::nullopt);
      } else {
        auto missing = bind(command, without);
        ASSERT_TRUE(missing.has_value()) << "a required argument left out must be refused";
        EXPECT_NE(missing->find(named), std::string::npos) << *missing;
        EXPECT_NE(missing->find(command.name), std::string::npos) << *missing;
      }
      if (auto wrong = refused(arg.shape)) {
        Json wrong_shape = args;
        wrong_shape[key] = *wrong;
        auto rejection = bind(command, wrong_shape);
        ASSERT_TRUE(rejection.has_value()) << "a value of the wrong shape must be refused";
        EXPECT_NE(rejection->find(named), std::string::npos) << *rejection;
      }
    }
  }
}

// The till pages' list of the commands they call, read from its source by node.
Json pages_command_list() {
  const std::string command = "cd '" QUORVIA_SOURCE_DIR "' && node --import tsx --input-type=module --eval \""
                              "const list = await import('./pages/till/lib/bridge/desktopCommands.ts');"
                              "process.stdout.write(JSON.stringify(list.argumentShapes));\" 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return nullptr;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  Json list = Json::parse(text, nullptr, false);
  if (list.is_discarded()) ADD_FAILURE() << "node could not read the pages' command list:\n" << text;
  return list;
}

TEST(CommandTable, AgreesWithTheCommandListOfTheTillPages) {
  const Json pages = pages_command_list();
  ASSERT_TRUE(pages.is_object());
  ASSERT_FALSE(pages.empty());
  for (const auto& [name, page_args] : pages.items()) {
    SCOPED_TRACE(name);
    const Command* command = find_command(name);
    ASSERT_NE(command, nullptr) << "the pages call a command the table does not have";
    EXPECT_EQ(command->access, Access::BuiltinAndHostedPages) << "the till pages also run in the hosted app";
    std::map<std::string, Json> expected;
    for (const Arg& arg : command->args)
      expected[std::string(arg.key)] = {{"shape", arg_shape_name(arg.shape)}, {"optional", arg.optional}};
    std::map<std::string, Json> stated;
    for (const auto& [key, shape] : page_args.items()) stated[key] = shape;
    EXPECT_EQ(stated, expected) << "the pages state these arguments otherwise than the table";
  }
}

}  // namespace
}  // namespace quorvia
