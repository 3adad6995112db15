// corvanectl validate, end to end.

#include <filesystem>

#include "test_support/cli_fixture.hpp"
#include "test_support/template_builder.hpp"

namespace {

using test_support::CliTest;
using test_support::step_id;
using test_support::TemplateBuilder;

// A draft passes, so validate does not reject by status, and both output forms exit 0.
TEST_F(CliTest, ValidatePrintsItsVerdict) {
  const std::string draft = write("draft.json", TemplateBuilder().status("draft").step(1).json());
  const auto human = run({"validate", draft});
  EXPECT_EQ(human.exit_status, 0);
  EXPECT_EQ(human.out, "template is valid\n");
  EXPECT_EQ(human.err, "");

  const auto json = run({"--json", "validate", draft});
  EXPECT_EQ(json.exit_status, 0);
  EXPECT_EQ(json.out, "{\"valid\":true}\n");
}

TEST_F(CliTest, ValidateAcceptsTheExamples) {
  // Every shipped example must pass, so a stricter check that breaks one fails here.
  for (const char* name : {"change-rollout.json", "access-request.json", "config-push.json"}) {
    SCOPED_TRACE(name);
    const auto r = run({"validate", example(name)});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "template is valid\n");
  }
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. A missing `from` fails the test and leaves `text`
  // unchanged.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The 1-based column of the first `needle` in the one-line `text`.
std::string column_of(const std::string& text, const std::string& needle) {
  // find gives a 0-based index, so a needle at index 0 yields "1". On one line, the index plus one
  // is the column.
  return std::to_string(text.find(needle) + 1);
}

TEST_F(CliTest, ValidateFailuresPrintOneErrorLineAndNothingElse) {
  // The reader must stop at the 129th bracket, column 129, for 10,000 or 1,000,000 brackets alike,
  // rather than nest through all of them.
  const std::string deep(10000, '[');
  const std::string flow = TemplateBuilder().step(1).json();
  // The length 9 is passed because the char* constructor alone would stop at the NUL.
  const std::string nul_in_name = replaced(flow, "Test flow", std::string("Test\0flow", 9));
  // The byte 0xFF never occurs in UTF-8.
  const std::string broken_name = replaced(flow, "Test flow", "Test\xff flow");
  // The length 7 counts both quotes, the four letters and the NUL.
  const std::string nul_in_key = replaced(flow, "\"description\"", std::string("\"desc\0\"", 7));
  // 0xC3 starts a two-byte UTF-8 sequence, and the quote after it cannot continue one.
  const std::string broken_key = replaced(flow, "\"description\"", "\"desc\xc3\"");
  const std::string escaped_nul_status =
      replaced(flow, "\"published\"", R"("pub\u0000lished\u001b[2J")");
  const struct {
    const char* label;
    std::string content;
    std::string error;
  } cases[] = {
      {"unknown edge end", TemplateBuilder().step(1).edge(1, 99).json(),
       "error: definition invalid: edge references unknown step " + step_id(1) +
           " -> 00000000-0000-4000-8000-000000000099\n"},
      {"cycle", TemplateBuilder().step(1).step(2).step(3).edge(1, 2).edge(2, 3).edge(3, 2).json(),
       "error: definition invalid: step graph contains a cycle (no loop primitive in this "
       "release)\n"},
      {"truncated JSON", "{\"contract_version\": 1,\n  \"name\": \"x",
       "error: template parse: EOF while parsing a string at line 2 column 13\n"},
      {"10,000-deep array", deep,
       "error: template parse: nesting deeper than 128 levels at line 1 column 129\n"},
      {"empty file", "", "error: template parse: EOF while parsing a value at line 1 column 1\n"},
      {"1,000,000-deep array", std::string(1'000'000, '['),
       "error: template parse: nesting deeper than 128 levels at line 1 column 129\n"},
      {"NUL byte in a value", nul_in_name,
       "error: template parse: control character (\\u0000-\\u001F) found while parsing a string "
       "at line 1 column " +
           column_of(nul_in_name, std::string(1, '\0')) + "\n"},
      {"byte that is not UTF-8 in a value", broken_name,
       "error: template parse: invalid UTF-8 in string at line 1 column " +
           column_of(broken_name, "\xff") + "\n"},
      {"NUL byte in a key", nul_in_key,
       "error: template parse: control character (\\u0000-\\u001F) found while parsing a string "
       "at line 1 column " +
           column_of(nul_in_key, std::string(1, '\0')) + "\n"},
      {"cut multi-byte character in a key", broken_key,
       "error: template parse: invalid UTF-8 in string at line 1 column " +
           column_of(broken_key, "\xc3") + "\n"},
      {"escaped control characters in a variant name", escaped_nul_status,
       "error: template parse: unknown variant `pub\\0lished\\u{1b}[2J`, expected one of "
       "`draft`, `testing`, `awaiting_approval`, `published`, `deprecated`, `revoked` at line 1 "
       "column " +
           column_of(escaped_nul_status, "\"pub") + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run({"validate", write("t.json", c.content)});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
}

// Texts hold what JSON lets them hold: escaped NULs and control characters in
// values and in keys the reader ignores. (Texts of 100 MB are in
// large_inputs_cli_test.cpp.)
TEST_F(CliTest, ValidateTakesTextsOfAnyContent) {
  // The same escapes that are refused as a status are accepted in a free-text value and in a key
  // the reader ignores.
  const std::string flow = TemplateBuilder().step(1).json();
  const struct {
    const char* label;
    std::string content;
  } cases[] = {
      {"escaped NUL and escape character in a value",
       replaced(flow, "Test flow", R"(Test\u0000\u001b[2J flow)")},
      {"escaped NUL in an unknown key",
       replaced(flow, "\"description\"", R"("x\u0000":1,"description")")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run({"validate", write("t.json", c.content)});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "template is valid\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliTest, ValidateReportsUnreadableFilesByTheirGivenPath) {
  // The error names the path exactly as given.
  const auto missing = run({"validate", "no/such.json"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "error: no/such.json: No such file or directory\n");

  const auto directory = run({"validate", "."});
  EXPECT_EQ(directory.exit_status, 1);
  EXPECT_EQ(directory.err, "error: .: Is a directory\n");
}

// A template may hold up to the documented maximum; beyond it, or endless, it
// is an error, never an exhausted memory.
TEST_F(CliTest, ValidateRefusesTemplatesOverTheirLimit) {
  // Sparse: one byte over, and nothing on disk.
  const std::string huge = write("huge.json", "");
  // 1024·1024·1024 + 1 is 1,073,741,825 bytes, one past the 1 GiB limit. resize_file extends the
  // empty file without writing data to it.
  std::filesystem::resize_file(huge, 1024 * 1024 * 1024 + 1);
  // /dev/zero never ends yet draws the same error, so the limit holds for an endless stream as
  // well as for a large file.
  for (const std::string& file : {huge, std::string("/dev/zero")}) {
    SCOPED_TRACE(file);
    const auto r = run({"validate", file});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: " + file + ": file too large (limit 1 GiB)\n");
  }
}

// Memory that runs out before an input's limit is one error line, not an
// abort: the endless input here needs more than the address space allowed.
TEST_F(CliTest, RunningOutOfMemoryIsOneErrorLine) {
#ifdef __SANITIZE_ADDRESS__
  // AddressSanitizer reserves terabytes of address space at start, so a
  // process under an address-space limit cannot even begin.
  GTEST_SKIP() << "an address-space limit and AddressSanitizer exclude each other";
#endif
  // sh caps its address space at 200000 KiB and execs the program under that cap. With sh -c, the
  // first word after the script is $0, so CORVANECTL_PATH is $0 and the remaining words are "$@".
  const auto r = test_support::run_program(
      "/bin/sh",
      {"-c", "ulimit -v 200000; exec \"$0\" \"$@\"", CORVANECTL_PATH, "validate", "/dev/zero"},
      dir_.path().string());
  // Running out of memory must end with exit status 1 and a single stderr line, not with the
  // process being killed.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: out of memory\n");
}

}  // namespace
