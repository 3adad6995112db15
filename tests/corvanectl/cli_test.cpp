/*
 * Tests how commands are declared on a CLI11 parser and how lines are read. add_command and
 * add_command_group put subcommands on the parser and enter each runnable command's handler and
 * text options in a CommandTable, keyed by the subcommand's address. CommandDeclaration passes
 * option settings through to parsing and help. Each test builds a fresh CLI::App and table,
 * declares its commands, then parses word lists through a helper that puts the program's name
 * first. ParsedLineTest maps many lines, with and without an environment variable set, to the
 * values they fill or to a usage error.
 */
#include "cli.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support/fixed_ids.hpp"

namespace corvanectl {
namespace {

// A handler that ignores its context and returns `outcome`, so a test can tell from the result
// which entry ran.
Handler ends_with(Outcome outcome) {
  return [outcome](const Context&) -> CommandResult { return outcome; };
}

// A parser set up as the program's is: a command is due, and what a command
// does not know falls through to the program.
void set_up_like_the_program(CLI::App& app) {
  // Exactly one command must follow the program, so an empty line is a usage error, as the `{}`
  // case in ParsedLineTest shows.
  app.require_subcommand(1);
  // Lets options declared on the program, such as --json, come after a command's name; without
  // this, a line like `command p --json` would be refused.
  app.fallthrough();
}

// Parses `words`, the line after the program's name.
void parse(CLI::App& app, const std::vector<std::string>& words) {
  // The first element takes the place of the program's name, which the parser skips as it would
  // skip argv[0].
  std::vector<const char*> argv = {"corvanectl"};
  // The pointers borrow from `words`, which lives until the parse below returns.
  for (const std::string& word : words) argv.push_back(word.c_str());
  app.parse(static_cast<int>(argv.size()), argv.data());
}

TEST(AddCommandTest, EntersTheCommandWithItsHandlerAndTextOptions) {
  CLI::App app;
  CommandTable table;
  std::string title;
  std::string path;
  std::vector<std::string> facts;
  // Options added through the declaration go onto the new subcommand; those added as text options
  // are also entered in the table.
  CommandDeclaration command = add_command(app, table, "command", "What it does", ends_with(Outcome::InstanceFailed));
  command.add_text_option("--title", title);
  command.add_option("--path", path);
  command.add_text_option("--fact", facts);
  // Entries stay where they are while later commands are added.
  for (int i = 0; i < 40; ++i) {
    add_command(app, table, ("later" + std::to_string(i)).c_str(), "", ends_with(Outcome::Done));
  }
  // Compares addresses: the declaration's command is the very subcommand the parser holds.
  ASSERT_EQ(app.get_subcommand("command"), &command.command());
  EXPECT_EQ(command.command().get_description(), "What it does");

  // The table is looked up by the subcommand's address.
  const CommandTable::Entry* entry = table.find(&command.command());
  ASSERT_NE(entry, nullptr);
  test_support::CountingIdSource ids;
  // Running the entry calls the handler given to add_command; only that handler returns
  // InstanceFailed, since every later command ends with Done.
  EXPECT_EQ(entry->run(Context{false, std::nullopt, tessil_contracts::Timestamp(), ids}),
            Outcome::InstanceFailed);
  // --path was added with add_option, not add_text_option, so only --title and --fact are entries,
  // in the order they were added.
  ASSERT_EQ(entry->texts.size(), 2u);
  EXPECT_STREQ(entry->texts[0].name(), "--title");
  EXPECT_STREQ(entry->texts[1].name(), "--fact");
}

TEST(AddCommandGroupTest, NeedsOneCommandAfterItAndHasNoHandler) {
  CLI::App app;
  set_up_like_the_program(app);
  CommandTable table;
  // The table declares options for every command here, so a group pointer is returned and can be
  // dereferenced.
  CLI::App& group = *add_command_group(app, table, "group", "");
  add_command(group, table, "inner", "", ends_with(Outcome::Done));
  // A group gets no table entry, while the command under it does.
  EXPECT_EQ(table.find(&group), nullptr);
  EXPECT_NE(table.find(group.get_subcommand("inner")), nullptr);

  // A group alone is refused because it requires a command after it.
  EXPECT_THROW(parse(app, {"group"}), CLI::RequiredError);
  EXPECT_NO_THROW(parse(app, {"group", "inner"}));
}

// Only the commands a line names get their options; the others are still
// listed, and a command that is left without them declares nothing.
TEST(AddCommandTest, DeclaresOptionsOnlyForTheCommandsTheLineNames) {
  CLI::App app;
  set_up_like_the_program(app);
  CommandTable table;
  // Of the commands added below, only `named` is among these words, so `other` is declared without
  // options.
  table.declare_options_only_for({"--json", "named", "x"});
  std::string named_title;
  std::string other_title;
  std::optional<std::string> other_path;
  bool other_switch = false;
  CommandDeclaration named = add_command(app, table, "named", "Named", ends_with(Outcome::Done));
  named.add_text_option("--title", named_title).required();
  CommandDeclaration other = add_command(app, table, "other", "Other", ends_with(Outcome::Done));
  // Even for a command without options, the declaration returns handles whose settings can be
  // chained, as type_name, needs, required and require_one_of are here.
  OptionDeclaration path = other.add_option("--path", other_path).type_name("PATH");
  other.add_text_option("--title", other_title).needs(path).required();
  other.add_flag("--switch", other_switch);
  other.require_one_of(path, path);

  EXPECT_NE(app.get_subcommand("named")->get_option_no_throw("--title"), nullptr);
  EXPECT_EQ(app.get_subcommand("other")->get_options().size(), 1u);  // its help switch alone
  // `other`'s text option is not entered in the table either.
  EXPECT_EQ(table.find(&other.command())->texts.size(), 0u);
  EXPECT_EQ(table.find(&named.command())->texts.size(), 1u);
  // The program's listing still names `other` by its description.
  const std::string listing = app.help();
  EXPECT_NE(listing.find("Other"), std::string::npos) << listing;
  // A group the line does not name is listed, without the commands under it.
  EXPECT_EQ(add_command_group(app, table, "group", "Group"), nullptr);
  EXPECT_NE(app.get_subcommand("group"), nullptr);
  // --title is required on `named`, so this parse shows the option was declared and reached the
  // parser.
  EXPECT_NO_THROW(parse(app, {"named", "--title", "x"}));
}

// The settings a command family gives its options.
TEST(CommandDeclarationTest, OptionsParseAndShowAsDeclared) {
  // The variables the options write into; title starts as "untitled", so capture_default_str has a
  // default to show.
  struct Values {
    std::string positional;
    std::optional<std::string> from_environment;
    std::string title = "untitled";
    std::vector<std::string> facts;
  };
  // Declares the same command on whichever parser it is given, so the success case and each error
  // case start from a fresh parser.
  const auto declare = [](CLI::App& app, CommandTable& table, Values& values) {
    set_up_like_the_program(app);
    CommandDeclaration command = add_command(app, table, "command", "", ends_with(Outcome::Done));
    command.add_option("POSITIONAL", values.positional).required();
    command.add_option("--from-env", values.from_environment)
        .type_name("FROM_ENV")
        .envname("CORVANECTL_DECLARATION_TEST");
    command.add_option("--title", values.title, "The title")
        .type_name("TITLE")
        .capture_default_str();
    // no_extra_args makes --fact take one word per occurrence; a second word after it is not
    // gathered into the vector.
    command.add_option("--fact", values.facts).type_name("KEY=VALUE").no_extra_args();
  };

  {
    CLI::App app;
    CommandTable table;
    Values values;
    declare(app, table, values);
    // The subcommand's own help shows each option's type name, environment variable, captured
    // default and repeat marker.
    const std::string help = app.get_subcommand("command")->help();
    for (const char* line :
         {"POSITIONAL TEXT REQUIRED", "--from-env FROM_ENV (Env:CORVANECTL_DECLARATION_TEST)",
          "--title TITLE=untitled", "--fact KEY=VALUE ..."}) {
      EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    }
    // The variable is set only around the parse, so --from-env, which the line does not give, is
    // filled from the environment.
    ASSERT_EQ(::setenv("CORVANECTL_DECLARATION_TEST", "from the environment", 1), 0);
    parse(app, {"command", "p", "--fact", "a=1", "--title", "T", "--fact", "b=2"});
    ASSERT_EQ(::unsetenv("CORVANECTL_DECLARATION_TEST"), 0);
    EXPECT_EQ(values.positional, "p");
    EXPECT_EQ(values.from_environment, "from the environment");
    EXPECT_EQ(values.title, "T");
    // Both --fact occurrences accumulate in order, despite the --title given between them.
    EXPECT_EQ(values.facts, (std::vector<std::string>{"a=1", "b=2"}));
  }
  // Lines that must fail, each with the exact message the parse error carries.
  const struct {
    std::vector<std::string> line;
    const char* error;
  } errors[] = {
      {{"command"}, "POSITIONAL is required"},
      {{"command", "p", "--fact", "a=1", "b=2"}, "The following argument was not expected: b=2"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.error);
    CLI::App app;
    CommandTable table;
    Values values;
    declare(app, table, values);
    try {
      parse(app, e.line);
      // Reached only when the parse did not throw.
      ADD_FAILURE() << "parsed";
    } catch (const CLI::ParseError& error) {
      EXPECT_STREQ(error.what(), e.error);
    }
  }
}

TEST(CommandDeclarationTest, ShowsALongAboutAtopItsOwnHelpOnly) {
  CLI::App app("The program");
  CommandTable table;
  add_command(app, table, "described", "Short", ends_with(Outcome::Done))
      .set_long_about("Short.\n\nAnd the rest.");
  add_command(app, table, "plain", "Short too", ends_with(Outcome::Done));

  EXPECT_TRUE(app.get_subcommand("described")->help().starts_with("Short.\n\nAnd the rest.\nUsage:"));
  EXPECT_TRUE(app.get_subcommand("plain")->help().starts_with("Short too\nUsage:"));
  const std::string listing = app.help();
  EXPECT_TRUE(listing.starts_with("The program\nUsage:")) << listing;
  // The listing shows only the short description; the space before it and the newline after it
  // match the whole entry, not a prefix of the long about.
  EXPECT_NE(listing.find(" Short\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("And the rest."), std::string::npos) << listing;
}

// What each option of a command receives from a line, or that the line is a
// usage error: the forms scripts write, and the ones whose reading is not
// obvious (a value that looks like an option or names a command, a repeatable
// option followed by more words).
class ParsedLineTest : public ::testing::Test {
 protected:
  // One variable serves both --passphrase on the program and --from-env on the command, so setting
  // it once fills both.
  static constexpr const char* kEnvironment = "CORVANECTL_PARSED_LINE_TEST";

  // Each field starts at the value its option leaves when the line does not give it, so a case
  // names only what its line sets.
  struct Values {
    bool json = false;
    std::optional<std::string> passphrase = {};
    std::string positional = {};
    std::string second = {};
    std::string title = "untitled";
    std::optional<std::string> from_environment = {};
    std::vector<std::string> facts = {};
    std::vector<std::string> list = {};
    std::string out = {};
    // The chosen command, from the program down ("group inner").
    std::string chosen = {};

    // The defaulted comparison lets EXPECT_EQ compare whole optional Values, and PrintTo makes a
    // failure show every field.
    bool operator==(const Values&) const = default;
    friend void PrintTo(const Values& v, std::ostream* os) {
      *os << "{json=" << v.json << " passphrase=" << v.passphrase.value_or("(none)")
          << " positional=" << v.positional << " second=" << v.second << " title=" << v.title
          << " from_environment=" << v.from_environment.value_or("(none)")
          << " facts=" << ::testing::PrintToString(v.facts)
          << " list=" << ::testing::PrintToString(v.list) << " out=" << v.out
          << " chosen=" << v.chosen << "}";
    }
  };

  // The values `line` gives; nothing when it is a usage error.
  static std::optional<Values> parse_line(const std::vector<std::string>& line) {
    // Mirrors the program's setup: --json and --passphrase on the program, a command with two
    // positionals and four options, and a group whose inner command requires --out.
    CLI::App app;
    set_up_like_the_program(app);
    CommandTable table;
    Values values;
    app.add_flag("--json", values.json);
    // --passphrase is added directly on the app and wrapped in OptionDeclaration only to reach
    // envname.
    OptionDeclaration(*app.add_option("--passphrase", values.passphrase)).envname(kEnvironment);
    CommandDeclaration command = add_command(app, table, "command", "", ends_with(Outcome::Done));
    command.add_option("POSITIONAL", values.positional).required();
    command.add_option("SECOND", values.second);
    command.add_option("--title", values.title).capture_default_str();
    command.add_option("--from-env", values.from_environment).envname(kEnvironment);
    command.add_option("--fact", values.facts).no_extra_args();
    command.add_option("--list", values.list);
    CLI::App& group = *add_command_group(app, table, "group", "");
    add_command(group, table, "inner", "", ends_with(Outcome::Done)).add_option("--out", values.out).required();
    try {
      parse(app, line);
    } catch (const CLI::ParseError&) {
      // Any parse error, whatever its kind, counts as a usage error.
      return std::nullopt;
    }
    // Walks down from the program, taking the first chosen subcommand at each level, to build a
    // path such as "group inner".
    for (const CLI::App* chosen = &app; !chosen->get_subcommands().empty();) {
      chosen = chosen->get_subcommands().front();
      values.chosen += (values.chosen.empty() ? "" : " ") + chosen->get_name();
    }
    return values;
  }

  // Unsets the variable even when a failed assertion stopped a case partway through.
  void TearDown() override { ::unsetenv(kEnvironment); }
};

TEST_F(ParsedLineTest, GivesEachOptionItsValue) {
  const struct {
    std::vector<std::string> line;
    const char* environment;
    // Empty when the line is a usage error.
    std::optional<Values> values;
  } lines[] = {
      {{"command", "p"}, nullptr, Values{.positional = "p", .chosen = "command"}},
      {{"command", "p", "s"}, nullptr, Values{.positional = "p", .second = "s", .chosen = "command"}},
      {{"--json", "command", "p"}, nullptr,
       Values{.json = true, .positional = "p", .chosen = "command"}},
      {{"command", "p", "--json"}, nullptr,
       Values{.json = true, .positional = "p", .chosen = "command"}},
      {{"command", "--title", "T", "p"}, nullptr,
       Values{.positional = "p", .title = "T", .chosen = "command"}},
      {{"command", "--title=T=U", "p"}, nullptr,
       Values{.positional = "p", .title = "T=U", .chosen = "command"}},
      {{"command", "--title", "group", "p"}, nullptr,
       Values{.positional = "p", .title = "group", .chosen = "command"}},
      {{"command", "p", "--fact", "a=1", "--fact", "b=2"}, nullptr,
       Values{.positional = "p", .facts = {"a=1", "b=2"}, .chosen = "command"}},
      {{"command", "--fact", "a=1", "p"}, nullptr,
       Values{.positional = "p", .facts = {"a=1"}, .chosen = "command"}},
      {{"command", "p", "--fact", "a=1", "s"}, nullptr,
       Values{.positional = "p", .second = "s", .facts = {"a=1"}, .chosen = "command"}},
      {{"command", "p", "--list", "a", "--json"}, nullptr,
       Values{.json = true, .positional = "p", .list = {"a"}, .chosen = "command"}},
      {{"command", "p", "--list", "a", "b"}, nullptr,
       Values{.positional = "p", .list = {"a", "b"}, .chosen = "command"}},
      {{"command", "p", "--passphrase", "two words"}, nullptr,
       Values{.passphrase = "two words", .positional = "p", .chosen = "command"}},
      {{"command", "-"}, nullptr, Values{.positional = "-", .chosen = "command"}},
      {{"command", ""}, nullptr, Values{.positional = "", .chosen = "command"}},
      {{"command", "inner"}, nullptr, Values{.positional = "inner", .chosen = "command"}},
      {{"command", "group"}, nullptr, Values{.positional = "group", .chosen = "command"}},
      {{"command", "--", "p"}, nullptr, Values{.positional = "p", .chosen = "command"}},
      {{"command", "p", "-5"}, nullptr,
       Values{.positional = "p", .second = "-5", .chosen = "command"}},
      {{"command", "p", "--title", "-x"}, nullptr,
       Values{.positional = "p", .title = "-x", .chosen = "command"}},
      {{"command", "p", "--title", "--json"}, nullptr,
       Values{.positional = "p", .title = "--json", .chosen = "command"}},
      {{"command", "p", "--json", "--json"}, nullptr,
       Values{.json = true, .positional = "p", .chosen = "command"}},
      {{"group", "inner", "--out", "o"}, nullptr, Values{.out = "o", .chosen = "group inner"}},
      {{"group", "--json", "inner", "--out=o"}, nullptr,
       Values{.json = true, .out = "o", .chosen = "group inner"}},
      {{"--passphrase", "x", "group", "inner", "--out", "o"}, nullptr,
       Values{.passphrase = "x", .out = "o", .chosen = "group inner"}},
      {{"command", "p"}, "from the environment",
       Values{.passphrase = "from the environment",
              .positional = "p",
              .from_environment = "from the environment",
              .chosen = "command"}},
      {{"command", "p", "--from-env", "line", "--passphrase", "line"}, "from the environment",
       Values{.passphrase = "line",
              .positional = "p",
              .from_environment = "line",
              .chosen = "command"}},
      {{"command", "p"}, "",
       Values{.passphrase = "", .positional = "p", .from_environment = "", .chosen = "command"}},
      {{"command", "p", "--from-env", "line"}, "",
       Values{.passphrase = "", .positional = "p", .from_environment = "line", .chosen = "command"}},
      {{}, nullptr, std::nullopt},
      {{"group"}, nullptr, std::nullopt},
      {{"unknown"}, nullptr, std::nullopt},
      {{"command"}, nullptr, std::nullopt},
      {{"command", "--title", "T"}, nullptr, std::nullopt},
      {{"command", "p", "s", "t"}, nullptr, std::nullopt},
      {{"command", "p", "--title", "T", "--title", "U"}, nullptr, std::nullopt},
      {{"command", "p", "--title"}, nullptr, std::nullopt},
      {{"command", "p", "--title="}, nullptr, std::nullopt},
      {{"command", "p", "--unknown"}, nullptr, std::nullopt},
      {{"command", "p", "--out", "o"}, nullptr, std::nullopt},
      {{"--title", "T", "command", "p"}, nullptr, std::nullopt},
      {{"group", "inner"}, nullptr, std::nullopt},
      {{"group", "inner", "extra", "--out", "o"}, nullptr, std::nullopt},
      {{"group", "unknown", "--out", "o"}, nullptr, std::nullopt},
  };
  // Cases of note: --title takes "group" or "--json" as its value rather than a command or flag;
  // after `--fact a=1` the word s goes to SECOND, while `--list a b` takes both words; --title
  // given twice is an error, as is --title before `command`, since it belongs to the command.
  for (const auto& l : lines) {
    std::string trace;
    for (const std::string& word : l.line) trace += "[" + word + "]";
    SCOPED_TRACE(trace + (l.environment ? std::string(" env=") + l.environment : ""));
    // An empty variable still counts: both passphrase and from_environment become empty strings,
    // not absent, while a value on the line overrides the environment.
    if (l.environment != nullptr) {
      ASSERT_EQ(::setenv(kEnvironment, l.environment, 1), 0);
    }
    // The variable is unset after every case so the next one starts without it.
    EXPECT_EQ(parse_line(l.line), l.values);
    ::unsetenv(kEnvironment);
  }
}

}  // namespace
}  // namespace corvanectl
