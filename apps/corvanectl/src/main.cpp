// corvanectl: parse, read the clock once, dispatch, and turn the outcome into
// the process's output and exit status.

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <variant>

#include "cli.hpp"
#include "clock.hpp"

namespace {

// Prints the one error line and gives the exit status that goes with it.
int fail(const std::string& text) {
  std::fflush(stdout);
  // Written by length, so that a NUL inside the text cannot cut it short, and
  // without allocating: the error may be that memory ran out.
  std::fputs("error: ", stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvanectl;

  // A closed pipe on standard output becomes a reported write error instead of
  // a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit (ulimit -f): the write fails with EFBIG, the
  // temporary file is removed and the error is reported.
  std::signal(SIGXFSZ, SIG_IGN);

  auto parsed = parse_command_line(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  Cli& cli = std::get<Cli>(parsed);

  const Context context{cli.json, std::move(cli.passphrase), read_clock(), IdSupply::random()};
  // An input within its limits can still need more memory than there is; that
  // ends in one error line, not an abort.
  CommandResult result = std::unexpected(std::string("out of memory"));
  try {
    result = cli.run(context);
  } catch (const std::bad_alloc&) {
    result = std::unexpected(std::string("out of memory"));
  }
  if (!result) return fail(result.error());
  std::fflush(stdout);
  switch (*result) {
    case Outcome::Done:
      return 0;
    case Outcome::InstanceFailed:
      return 2;
    case Outcome::ChangeSavedReportFailed:
      std::fputs("error: the change was saved, but its report could not be written\n", stderr);
      return 3;
  }
  return 1;
}
