#include "cli.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "test_support/fixed_ids.hpp"

namespace corvanectl {
namespace {

Handler exits_with(int code) {
  return [code](const Context&) -> CommandResult { return code; };
}

// The full parser the program builds, over the commands declared in `table`.
void build_full_parser(CLI::App& app, const CommandTable& table) {
  app.require_subcommand(1);
  app.fallthrough();
  add_to_parser(app, table.root());
}

// What the full parser does with `words`, the line after the program's name.
void parse_in_full(CLI::App& app, const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"corvanectl"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
}

TEST(AddCommandTest, DeclaresTheCommandWithItsHandlerAndTexts) {
  CommandTable table;
  const std::string title;
  const CommandDeclaration command = add_command(table.root(), table, "command", "What it does",
                                                 exits_with(4), {{"--title", title}});
  ASSERT_EQ(table.root().find("command"), &command.command());
  EXPECT_STREQ(command.command().about, "What it does");
  EXPECT_FALSE(command.command().group);

  test_support::CountingIdSource ids;
  EXPECT_EQ(command.command().run(Context{false, std::nullopt, tessil_contracts::Timestamp(), ids}),
            4);
  ASSERT_EQ(command.command().texts.size(), 1u);
  EXPECT_STREQ(command.command().texts[0].name(), "--title");
}

TEST(AddCommandTest, DeclaresByNameAloneTheCommandsTheLineDoesNotName) {
  CommandTable table;
  table.set_line({"named", "--json"});
  std::string value;
  CommandDeclaration named = add_command(table.root(), table, "named", "", exits_with(1));
  CommandDeclaration other = add_command(table.root(), table, "other", "Other", exits_with(2));
  named.add_option("--value", value).required();
  other.add_option("--value", value).required().type_name("VALUE");

  EXPECT_TRUE(named.command().run);
  EXPECT_EQ(named.command().options.size(), 1u);
  EXPECT_FALSE(other.command().run);
  EXPECT_TRUE(other.command().options.empty());
  EXPECT_STREQ(other.command().about, "Other");  // still listed in the help
}

TEST(AddCommandGroupTest, NeedsOneCommandAfterItAndHasNoHandler) {
  CommandTable table;
  DeclaredCommand& group = add_command_group(table.root(), table, "group", "");
  add_command(group, table, "inner", "", exits_with(0));
  EXPECT_TRUE(group.group);
  EXPECT_FALSE(group.run);
  EXPECT_EQ(parse_plain_line(table, {"group"}), nullptr);
  EXPECT_EQ(parse_plain_line(table, {"group", "inner"}), group.find("inner"));

  CLI::App app;
  build_full_parser(app, table);
  EXPECT_THROW(parse_in_full(app, {"group"}), CLI::RequiredError);
  EXPECT_NO_THROW(parse_in_full(app, {"group", "inner"}));
}

// The settings a command family gives its options, as the full parser applies
// them.
TEST(CommandDeclarationTest, OptionsParseAndShowAsDeclared) {
  struct Values {
    std::string positional;
    std::optional<std::string> from_environment;
    std::string title = "untitled";
    std::vector<std::string> facts;
  };
  const auto declare = [](CommandTable& table, Values& values) {
    CommandDeclaration command = add_command(table.root(), table, "command", "", exits_with(0));
    command.add_option("POSITIONAL", values.positional).required();
    command.add_option("--from-env", values.from_environment)
        .type_name("FROM_ENV")
        .envname("CORVANECTL_DECLARATION_TEST");
    command.add_option("--title", values.title, "The title")
        .type_name("TITLE")
        .capture_default_str();
    command.add_option("--fact", values.facts).type_name("KEY=VALUE").no_extra_args();
  };

  {
    CommandTable table;
    Values values;
    declare(table, values);
    CLI::App app;
    build_full_parser(app, table);
    const std::string help = app.get_subcommand("command")->help();
    for (const char* line :
         {"POSITIONAL TEXT REQUIRED", "--from-env FROM_ENV (Env:CORVANECTL_DECLARATION_TEST)",
          "--title TITLE=untitled", "--fact KEY=VALUE ..."}) {
      EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    }
    ASSERT_EQ(::setenv("CORVANECTL_DECLARATION_TEST", "from the environment", 1), 0);
    parse_in_full(app, {"command", "p", "--fact", "a=1", "--title", "T", "--fact", "b=2"});
    ASSERT_EQ(::unsetenv("CORVANECTL_DECLARATION_TEST"), 0);
    EXPECT_EQ(values.positional, "p");
    EXPECT_EQ(values.from_environment, "from the environment");
    EXPECT_EQ(values.title, "T");
    EXPECT_EQ(values.facts, (std::vector<std::string>{"a=1", "b=2"}));
  }
  const struct {
    std::vector<std::string> line;
    const char* error;
  } errors[] = {
      {{"command"}, "POSITIONAL is required"},
      {{"command", "p", "--fact", "a=1", "b=2"}, "The following argument was not expected: b=2"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.error);
    CommandTable table;
    Values values;
    declare(table, values);
    CLI::App app;
    build_full_parser(app, table);
    try {
      parse_in_full(app, e.line);
      ADD_FAILURE() << "parsed";
    } catch (const CLI::ParseError& error) {
      EXPECT_STREQ(error.what(), e.error);
    }
  }
}

TEST(CommandDeclarationTest, KeepsALongAboutForTheCommandsGivenOne) {
  CommandTable table;
  CommandDeclaration described = add_command(table.root(), table, "described", "Short",
                                             exits_with(0));
  const CommandDeclaration plain = add_command(table.root(), table, "plain", "Short too",
                                               exits_with(0));
  described.set_long_about("Short.\n\nAnd the rest.");
  EXPECT_EQ(described.command().long_about, "Short.\n\nAnd the rest.");
  EXPECT_STREQ(described.command().about, "Short");
  EXPECT_TRUE(plain.command().long_about.empty());
}

// A line the plain parse answers must mean the same to the full parser, and
// the lines scripts write should not need the full one.
class PlainLineTest : public ::testing::Test {
 protected:
  static constexpr const char* kEnvironment = "CORVANECTL_PLAIN_LINE_TEST";

  struct Values {
    bool json = false;
    std::optional<std::string> passphrase;
    std::string positional;
    std::string second;
    std::string title = "untitled";
    std::optional<std::string> from_environment;
    std::vector<std::string> facts;
    std::vector<std::string> list;
    std::string out;
    // The chosen command, from the program down ("group inner").
    std::string chosen;

    bool operator==(const Values&) const = default;
  };

  static void declare(CommandTable& table, Values& values) {
    CommandDeclaration program(table.root());
    program.add_flag("--json", values.json);
    program.add_option("--passphrase", values.passphrase).envname(kEnvironment);
    CommandDeclaration command = add_command(table.root(), table, "command", "", exits_with(0));
    command.add_option("POSITIONAL", values.positional).required();
    command.add_option("SECOND", values.second);
    command.add_option("--title", values.title).capture_default_str();
    command.add_option("--from-env", values.from_environment).envname(kEnvironment);
    command.add_option("--fact", values.facts).no_extra_args();
    command.add_option("--list", values.list);
    DeclaredCommand& group = add_command_group(table.root(), table, "group", "");
    CommandDeclaration inner = add_command(group, table, "inner", "", exits_with(0));
    inner.add_option("--out", values.out).required();
  }

  // The values the plain parse gives `line`; nothing when it declines.
  static std::optional<Values> parse_plain(const std::vector<std::string>& line) {
    CommandTable table;
    Values values;
    table.set_line(line);
    declare(table, values);
    const DeclaredCommand* chosen = parse_plain_line(table, line);
    if (chosen == nullptr) return std::nullopt;
    const DeclaredCommand* group = table.root().find("group");
    values.chosen = chosen == group->find("inner") ? "group inner" : chosen->name;
    return values;
  }

  // The values the full parser gives `line`; nothing when it refuses it.
  static std::optional<Values> parse_full(const std::vector<std::string>& line) {
    CommandTable table;
    Values values;
    declare(table, values);
    CLI::App app;
    build_full_parser(app, table);
    try {
      parse_in_full(app, line);
    } catch (const CLI::ParseError&) {
      return std::nullopt;
    }
    for (const CLI::App* command = &app; !command->get_subcommands().empty();) {
      command = command->get_subcommands().front();
      values.chosen += (values.chosen.empty() ? "" : " ") + command->get_name();
    }
    return values;
  }

  void TearDown() override { ::unsetenv(kEnvironment); }
};

TEST_F(PlainLineTest, AnswersPlainLinesAsTheFullParserDoes) {
  const struct {
    std::vector<std::string> line;
    const char* environment;
  } lines[] = {
      {{"command", "p"}, nullptr},
      {{"command", "p", "s"}, nullptr},
      {{"--json", "command", "p"}, nullptr},
      {{"command", "p", "--json"}, nullptr},
      {{"command", "--title", "T", "p"}, nullptr},
      {{"command", "--title=T=U", "p"}, nullptr},
      {{"command", "--title", "group", "p"}, nullptr},  // a value, though named like a command
      {{"command", "p", "--fact", "a=1", "--fact", "b=2"}, nullptr},
      {{"command", "--fact", "a=1", "p"}, nullptr},
      {{"command", "p", "--list", "a", "--json"}, nullptr},
      {{"command", "p", "--passphrase", "two words"}, nullptr},
      {{"command", "-"}, nullptr},
      {{"group", "inner", "--out", "o"}, nullptr},
      {{"group", "--json", "inner", "--out=o"}, nullptr},
      {{"--passphrase", "x", "group", "inner", "--out", "o"}, nullptr},
      {{"command", "p"}, "from the environment"},
      {{"command", "p", "--from-env", "line", "--passphrase", "line"}, "from the environment"},
      {{"command", "p"}, ""},  // empty: as if not set
  };
  for (const auto& l : lines) {
    std::string trace;
    for (const std::string& word : l.line) trace += "[" + word + "]";
    SCOPED_TRACE(trace + (l.environment ? std::string(" env=") + l.environment : ""));
    if (l.environment != nullptr) {
      ASSERT_EQ(::setenv(kEnvironment, l.environment, 1), 0);
    }
    const std::optional<Values> plain = parse_plain(l.line);
    const std::optional<Values> full = parse_full(l.line);
    ::unsetenv(kEnvironment);
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*plain, *full);
  }
}

// Each of these either means something else to the full parser or is a usage
// error it must explain; the plain parse leaves them all to it.
TEST_F(PlainLineTest, LeavesEveryOtherLineToTheFullParser) {
  const std::vector<std::string> lines[] = {
      {},
      {"group"},
      {"unknown"},
      {"command"},
      {"command", "p", "s", "t"},
      {"command", "--title", "T"},
      {"command", "p", "--title", "T", "--title", "U"},
      {"command", "p", "--title"},
      {"command", "p", "--title="},
      {"command", "p", "--title", "-x"},
      {"command", "p", "--title", "--json"},
      {"command", "p", "--json=true"},
      {"command", "p", "--json", "--json"},
      {"command", "p", "-h"},
      {"command", "p", "--help"},
      {"--version"},
      {"command", "--", "p"},
      {"command", "p", "--unknown"},
      {"command", "p", "-5"},
      {"command", "group"},
      {"command", "inner"},
      {"command", ""},
      {"command", "p", "--list", "a", "b"},
      {"command", "p", "--out", "o"},
      {"--title", "T", "command", "p"},
      {"group", "inner"},
      {"group", "inner", "extra", "--out", "o"},
      {"group", "unknown", "--out", "o"},
  };
  for (const auto& line : lines) {
    std::string trace;
    for (const std::string& word : line) trace += "[" + word + "]";
    SCOPED_TRACE(trace);
    EXPECT_FALSE(parse_plain(line).has_value());
  }
}

}  // namespace
}  // namespace corvanectl
