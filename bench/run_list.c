/* The bench's driver for a workload of many short commands, such as an editor or a shell
   prompt runs: "qel_bench_run_list PROGRAM LIST" runs PROGRAM once for each line of LIST
   (the arguments, separated by tabs), one after the other, each with posix_spawn and its
   output discarded, and prints one JSON line: the number of commands, how many exited
   with a status other than 0, the wall clock of the whole sequence and the CPU time its
   children used (user and system, from getrusage). The driver does the same small work
   for either program, so that the difference between two runs is the programs'. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kMaxArgs = 64, kMaxLine = 4096 };

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Splits the line in place at tabs into argv[1..]; argv[0] is the program. */
static int splitLine(char* line, char* program, char** argv) {
  int argc = 0;
  argv[argc++] = program;
  line[strcspn(line, "\n")] = '\0';
  for (char* field = line; field && argc < kMaxArgs - 1;) {
    char* tab = strchr(field, '\t');
    if (tab) *tab = '\0';
    argv[argc++] = field;
    field = tab ? tab + 1 : NULL;
  }
  argv[argc] = NULL;
  return argc;
}

/* Runs one command to its end: its exit status, or -1 when it could not be started. */
static int runOne(char** argv, posix_spawn_file_actions_t* actions) {
  pid_t pid;
  if (posix_spawn(&pid, argv[0], actions, NULL, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: qel_bench_run_list PROGRAM LIST\n");
    return 2;
  }
  FILE* list = fopen(argv[2], "r");
  if (!list) {
    perror(argv[2]);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  char line[kMaxLine];
  char* args[kMaxArgs];
  long commands = 0, nonzero = 0;
  const double start = now();
  while (fgets(line, sizeof line, list)) {
    if (line[0] == '\n' || line[0] == '#') continue;
    splitLine(line, argv[1], args);
    const int status = runOne(args, &actions);
    if (status < 0) {
      perror(argv[1]);
      return 2;
    }
    ++commands;
    nonzero += status != 0;
  }
  const double wall = now() - start;
  fclose(list);
  posix_spawn_file_actions_destroy(&actions);

  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  printf("{\"commands\": %ld, \"nonzero\": %ld, \"wall_ms\": %.3f, \"cpu_ms\": %.3f}\n", commands, nonzero,
         wall * 1e3, cpu * 1e3);
  return 0;
}
