// Inputs at the sizes the tool promises to handle, through the program: a
// template of exactly the size limit, a text of 100 MB, a chain of a million
// steps. Each takes seconds, so these tests carry the CTest label `slow`
// (`ctest -LE slow` leaves them out while iterating; the suite runs them).

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_support/cli_fixture.hpp"
#include "test_support/signals.hpp"
#include "test_support/template_builder.hpp"
#include "test_support/test_keys.hpp"

namespace {

using test_support::step_id;
using test_support::TemplateBuilder;

class SlowCliTest : public test_support::CliTest {};

// A chain of `count` notification steps, each queueing one action.
std::string chain_template(std::size_t count) {
  const std::string flow = TemplateBuilder().json();
  const std::string empty_graph = R"("steps":[],"edges":[])";
  const auto graph_at = flow.find(empty_graph);
  std::string text;
  text.reserve(count * 220 + flow.size());
  text += flow.substr(0, graph_at) + R"("steps":[)";
  char id[40];
  const auto id_of = [&id](std::size_t n) {
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", n);
    return std::string(id);
  };
  for (std::size_t n = 1; n <= count; ++n) {
    if (n > 1) text += ',';
    text += R"({"step_id":")" + id_of(n) +
            R"(","name":"s","kind":{"kind":"notification","subject":"ops"},"risk":"low"})";
  }
  text += R"(],"edges":[)";
  for (std::size_t n = 1; n < count; ++n) {
    if (n > 1) text += ',';
    text += R"({"from":")" + id_of(n) + R"(","to":")" + id_of(n + 1) + R"("})";
  }
  text += ']' + flow.substr(graph_at + empty_graph.size());
  return text;
}

// Exactly the limit is read in full: what refuses it is the parser, not the
// size check. Sparse: "{}" and then zeros, 1 GiB on paper.
TEST_F(SlowCliTest, TemplateOfExactlyTheSizeLimitIsReadWhole) {
  const std::string at_limit = write("at-limit.json", "{}");
  std::filesystem::resize_file(at_limit, 1024 * 1024 * 1024);
  const auto r = run({"validate", at_limit});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: template parse: trailing characters at line 1 column 3\n");
}

TEST_F(SlowCliTest, TextOf100MegabytesIsValidatedSimulatedAndRun) {
  std::string flow = TemplateBuilder().step(1).json();
  const std::string description = R"("test template")";
  flow.replace(flow.find(description), description.size(),
               '"' + std::string(100'000'000, 'x') + '"');
  const std::string path = write("t.json", flow);
  const auto validated = run({"validate", path});
  EXPECT_EQ(validated.exit_status, 0) << validated.err;
  EXPECT_EQ(validated.out, "template is valid\n");
  const auto simulated = run({"simulate", path});
  EXPECT_EQ(simulated.exit_status, 0) << simulated.err;
  EXPECT_EQ(simulated.out,
            "simulated 1 steps \u2014 0 adapter actions would queue, 0 approval gates; nothing "
            "executed\n");
  const auto ran = run({"run", path});
  EXPECT_EQ(ran.exit_status, 0) << ran.err;
  EXPECT_NE(ran.out.find("status: waiting_for_task\n"), std::string::npos) << ran.out;
}

// Whatever signal ends `sign` while it writes a large bundle, the process ends
// by that signal and its temporary file goes with it. The writer is stopped
// once its temporary file is seen, so the signal is sure to come while the
// file exists; a run whose write ended first is tried again.
TEST_F(SlowCliTest, EverySignalThatEndsSignTakesItsTemporaryFileWithIt) {
  // Several of these signals dump core; the test needs no core file.
  rlimit core{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
  const rlimit no_core{0, core.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);

  std::string flow = TemplateBuilder().step(1).json();
  const std::string description = R"("test template")";
  flow.replace(flow.find(description), description.size(),
               '"' + std::string(8'000'000, 'x') + '"');
  const std::string large = write("t.json", flow);
  const std::string key = write("seed.hex", std::string(test_support::kRfc8032Test1Seed));
  for (const int signal : test_support::signals_that_end_a_process()) {
    // The program ignores these two, so that they become error messages.
    if (signal == SIGPIPE || signal == SIGXFSZ) continue;
    // The real-time signals are alike: the first and the last stand for all.
    if (signal > SIGRTMIN && signal < SIGRTMAX) continue;
    SCOPED_TRACE(::strsignal(signal));
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      auto sign = start({"sign", large, "--key-file", key, "--out", "b.json"});
      while (temporary_files().empty() && !sign.has_ended()) {
      }
      sign.stop();
      caught = !sign.has_ended() && !temporary_files().empty();
      if (caught) {
        ASSERT_EQ(::kill(sign.pid(), signal), 0);
      }
      sign.resume();
      const auto r = sign.wait();
      if (caught) {
        EXPECT_EQ(r.exit_status, 128 + signal) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(path("b.json")));
      } else {
        EXPECT_EQ(r.exit_status, 0) << r.err;
        std::filesystem::remove(path("b.json"));
      }
      EXPECT_EQ(temporary_files(), std::vector<std::string>{});
      // Each signal is judged on its own: a file left behind is not the next
      // one's.
      for (const std::string& name : temporary_files()) std::filesystem::remove(path(name));
    }
    EXPECT_TRUE(caught) << "no write was caught while its temporary file existed";
  }
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &core), 0);
}

TEST_F(SlowCliTest, MillionStepChainIsValidatedSimulatedAndRun) {
  const std::size_t count = 1'000'000;
  const std::string path = write("chain.json", chain_template(count));

  const auto validated = run({"validate", path});
  EXPECT_EQ(validated.exit_status, 0) << validated.err;
  EXPECT_EQ(validated.out, "template is valid\n");

  const auto simulated = run({"simulate", path});
  EXPECT_EQ(simulated.exit_status, 0) << simulated.err;
  EXPECT_EQ(simulated.out,
            "simulated 1000000 steps \u2014 1000000 adapter actions would queue, 0 approval gates; "
            "nothing executed\n");

  const auto ran = run({"run", path});
  EXPECT_EQ(ran.exit_status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_NE(ran.out.find(" \u2014 status: completed\n"), std::string::npos);
  EXPECT_NE(ran.out.find("\naudit chain verified: true\n"), std::string::npos);
  EXPECT_NE(ran.out.find("\nadapter actions queued: 1000000\n"), std::string::npos);
  EXPECT_TRUE(ran.out.ends_with("\nopen tasks: 0\n\n"));
  // Twelve lines around the actions (the report ends in a blank line), one
  // line for each action.
  EXPECT_EQ(static_cast<std::size_t>(std::count(ran.out.begin(), ran.out.end(), '\n')), count + 12);
}

}  // namespace
