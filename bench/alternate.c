/* Times commands in turns: one run of each, round after round, each round
 * starting one command further on, and writes every run's wall time and each
 * command's median as JSON in the shape of hyperfine's --export-json.
 *
 *   alternate WARMUP RUNS OUT.json NAME ARG... [> FILE] [:: NAME ARG... [> FILE]]...
 *
 * hyperfine runs all of one command before the next, so on a shared machine
 * a spell of load that falls on one block moves the ratio between them. Run
 * in turns, the commands meet the same spells. Like hyperfine -N, there is no
 * shell between. Each command's output goes to /dev/null, or with `> FILE` at
 * the end of its arguments to FILE, emptied at every run. A command that
 * fails ends the timing with its exit status on standard error. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

struct command {
  const char *name;
  char **argv;
  const char *output; /* standard output, or NULL for /dev/null */
  double *times;
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* One run of `c`: its wall time in seconds, or a negative value when it could
 * not run or failed. posix_spawn, as hyperfine starts its commands: a fork
 * would copy this process's page tables at every run and add to every time. */
static double run_once(const struct command *c) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0 ||
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                       c->output ? c->output : "/dev/null",
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644) != 0 ||
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
    return -1;
  }
  const double start = now();
  pid_t pid;
  const int spawned = posix_spawnp(&pid, c->argv[0], &actions, NULL, c->argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    fprintf(stderr, "alternate: cannot run %s: %s\n", c->name, strerror(spawned));
    return -1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const double elapsed = now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "alternate: %s failed (status %d)\n", c->name,
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return -1;
  }
  return elapsed;
}

static int by_value(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static void write_json_string(FILE *out, const char *text) {
  fputc('"', out);
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
    if (*p == '"' || *p == '\\') fprintf(out, "\\%c", *p);
    else if (*p < 0x20) fprintf(out, "\\u%04x", *p);
    else fputc(*p, out);
  }
  fputc('"', out);
}

int main(int argc, char **argv) {
  if (argc < 6) {
    fprintf(stderr,
            "usage: alternate WARMUP RUNS OUT.json NAME ARG... [> FILE] [:: NAME ARG... [> FILE]]...\n");
    return 2;
  }
  const int warmup = atoi(argv[1]);
  const int runs = atoi(argv[2]);
  if (warmup < 0 || runs < 1) {
    fprintf(stderr, "alternate: WARMUP must be 0 or more and RUNS 1 or more\n");
    return 2;
  }
  struct command *commands = calloc((size_t)argc, sizeof *commands);
  if (commands == NULL) return 1;
  int count = 0;
  for (int i = 4; i < argc;) {
    if (i + 1 >= argc || strcmp(argv[i], "::") == 0 || strcmp(argv[i + 1], "::") == 0) {
      fprintf(stderr, "alternate: each command needs a name and a program\n");
      return 2;
    }
    struct command *c = &commands[count++];
    c->name = argv[i];
    c->argv = &argv[i + 1];
    int end = i + 1;
    while (end < argc && strcmp(argv[end], "::") != 0) ++end;
    argv[end < argc ? end : argc] = NULL; /* ends this command's arguments */
    if (end - i >= 4 && strcmp(argv[end - 2], ">") == 0) {
      c->output = argv[end - 1];
      argv[end - 2] = NULL;
    }
    c->times = malloc((size_t)runs * sizeof *c->times);
    if (c->times == NULL) return 1;
    i = end + 1;
  }

  for (int round = 0; round < warmup + runs; ++round) {
    for (int k = 0; k < count; ++k) {
      const struct command *c = &commands[(round + k) % count];
      const double t = run_once(c);
      if (t < 0) return 1;
      if (round >= warmup) c->times[round - warmup] = t;
    }
  }

  FILE *out = fopen(argv[3], "w");
  if (out == NULL) {
    perror(argv[3]);
    return 1;
  }
  fputs("{\"results\": [", out);
  for (int k = 0; k < count; ++k) {
    const struct command *c = &commands[k];
    double *sorted = malloc((size_t)runs * sizeof *sorted);
    if (sorted == NULL) return 1;
    memcpy(sorted, c->times, (size_t)runs * sizeof *sorted);
    qsort(sorted, (size_t)runs, sizeof *sorted, by_value);
    const double median = runs % 2 ? sorted[runs / 2]
                                   : (sorted[runs / 2 - 1] + sorted[runs / 2]) / 2;
    double sum = 0;
    for (int r = 0; r < runs; ++r) sum += c->times[r];
    fputs(k ? ", {\"command\": " : "{\"command\": ", out);
    write_json_string(out, c->name);
    fprintf(out, ", \"median\": %.9f, \"mean\": %.9f, \"min\": %.9f, \"max\": %.9f, \"times\": [",
            median, sum / runs, sorted[0], sorted[runs - 1]);
    for (int r = 0; r < runs; ++r) fprintf(out, r ? ", %.9f" : "%.9f", c->times[r]);
    fputs("]}", out);
    free(sorted);
  }
  fputs("]}\n", out);
  return fclose(out) == 0 ? 0 : 1;
}
