#pragma once
// Runs a program to completion and captures what it printed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace test_support {

struct RunResult {
  int exit_status = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
  // Still running at the time limit, and killed for it.
  bool timed_out = false;
};

// A program started in the background, for a test that acts on it while it
// runs (sends it a signal, watches its files) before collecting its result.
class RunningProgram {
 public:
  // Starts `program` with `args` in `directory`, with the current environment
  // changed by `env` (each variable set to its value, an empty one included).
  // Standard input is empty.
  RunningProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory = ".",
                 const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      if (env.find(name) == env.end()) environment.push_back(entry);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<std::string> argv_storage{program};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
      close(out_pipe[0]);
      close(err_pipe[0]);
      throw std::runtime_error("cannot start " + program);
    }
    out_ = out_pipe[0];
    err_ = err_pipe[0];
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  // A program not waited for is killed, so no test leaves one behind.
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      (void)wait();
    }
  }

  pid_t pid() const { return pid_; }

  // True once the program has ended; it stays to be waited for.
  bool has_ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  // Stops the program (SIGSTOP) and returns once it has stopped, or ended.
  void stop() const {
    kill(pid_, SIGSTOP);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
  }
  // Lets a stopped program go on.
  void resume() const { kill(pid_, SIGCONT); }

  // Collects what the program prints until it ends. A program still running
  // after `limit` is killed, and the result says so.
  RunResult wait(std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::hours(0));
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
      int timeout = -1;
      if (limit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !result.timed_out) {
          kill(pid_, SIGKILL);
          result.timed_out = true;
        }
        timeout = result.timed_out ? -1 : static_cast<int>(left.count());
      }
      const int ready = poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) break;
      for (int i = 0; ready > 0 && i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[65536];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(got));
        } else {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_pipes;
        }
      }
    }
    for (const pollfd& fd : fds) {
      if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    waitpid(std::exchange(pid_, -1), &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Runs `program` with `args` in `directory`, with the current environment
// changed by `env` (each variable set to its value, an empty one included),
// until it ends.
// Standard input is empty.
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory = ".",
                             const std::map<std::string, std::string>& env = {}) {
  return RunningProgram(program, args, directory, env).wait();
}

}  // namespace test_support
