// corvanectl: parse, read the clock once, dispatch, and turn the outcome into
// the process's output and exit status.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <variant>

#include "cli.hpp"
#include "clock.hpp"
#include "commands.hpp"
#include "tessil_crypto/random_ids.hpp"

namespace {

using namespace corvanectl;

CommandResult dispatch(const Context& context, const Command& command) {
  return std::visit(
      [&](const auto& args) -> CommandResult {
        using T = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<T, Validate>) {
          return run_validate(context, args);
        } else if constexpr (std::is_same_v<T, Sign>) {
          return run_sign(context, args);
        } else if constexpr (std::is_same_v<T, Verify>) {
          return run_verify(context, args);
        } else if constexpr (std::is_same_v<T, Simulate>) {
          return unavailable("simulate");
        } else if constexpr (std::is_same_v<T, Run>) {
          return unavailable("run");
        } else if constexpr (std::is_same_v<T, Keygen>) {
          return run_keygen(context, args);
        } else if constexpr (std::is_same_v<T, PolicyKeygen>) {
          return run_policy_keygen(context, args);
        } else if constexpr (std::is_same_v<T, PolicyTrustKey>) {
          return run_policy_trust_key(context, args);
        } else if constexpr (std::is_same_v<T, PolicyListTrust>) {
          return run_policy_list_trust(context, args);
        } else {
          return run_policy_sign(context, args);
        }
      },
      command);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output becomes a reported write error instead of
  // a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);

  auto parsed = parse_command_line(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  Cli& cli = std::get<Cli>(parsed);

  tessil_crypto::RandomIdSource ids;
  const Context context{cli.json, std::move(cli.passphrase), read_clock(),
                        ids};
  const CommandResult result = dispatch(context, cli.command);
  if (!result) {
    std::fflush(stdout);
    std::fprintf(stderr, "error: %s\n", result.error().c_str());
    return 1;
  }
  std::fflush(stdout);
  return *result;
}
