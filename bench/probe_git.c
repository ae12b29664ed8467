/* A stand-in git for the bench: notes qel's peak memory, the CPU time and minor page faults
   qel has used so far, then runs the real git in its place. qel either started it as a
   child (then its parent is qel) or became it by exec (then the figures of this very
   process include qel's, since CPU time, faults and the peak resident size survive exec).
   One line is appended to $QEL_BENCH_PROBE_LOG: "<peak kB> <CPU ns> <faults> <arguments>".

   "--launch PROGRAM ARGS..." runs the program in a child of this small process and exits
   with its status. "--exec PROGRAM ARGS..." only hands its command line to the program by
   exec: one exec of a static program and nothing else, the floor any stand-in pays before
   it starts git. Peak memory and CPU time carried across exec include whatever the
   starting process had; started from here rather than straight from the bench's Python
   (whose vfork would lend the child Python's own peak), they hold almost nothing else. */
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

/* The first number of /proc/<pid>/schedstat: nanoseconds spent on a CPU. */
static long long cpuNanos(const char* pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%s/schedstat", pid);
  FILE* f = fopen(path, "r");
  long long ns = -1;
  if (f) {
    if (fscanf(f, "%lld", &ns) != 1) ns = -1;
    fclose(f);
  }
  return ns;
}

static long peakKb(const char* pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%s/status", pid);
  FILE* f = fopen(path, "r");
  long kb = -1;
  if (!f) return kb;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "VmHWM:", 6) == 0) kb = strtol(line + 6, NULL, 10);
  }
  fclose(f);
  return kb;
}

/* The tenth field of /proc/<pid>/stat: minor faults. The command name (second field) is in
   parentheses and may hold spaces, so fields are counted from its closing one. */
static long minorFaults(const char* pid) {
  char path[64], text[1024];
  snprintf(path, sizeof path, "/proc/%s/stat", pid);
  FILE* f = fopen(path, "r");
  long faults = -1;
  if (!f) return faults;
  const size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = '\0';
  const char* p = strrchr(text, ')');
  for (int field = 2; p && field < 10; ++field) p = strchr(p + 1, ' ');
  if (p) faults = strtol(p + 1, NULL, 10);
  return faults;
}

static int launch(char** argv) {
  const pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 127;
  }
  if (child == 0) {
    execv(argv[0], argv);
    perror("exec");
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) < 0) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "--launch") == 0) return launch(argv + 2);
  if (argc > 2 && strcmp(argv[1], "--exec") == 0) {
    execv(argv[2], argv + 2);
    perror("exec");
    return 127;
  }
  char parent[32], exe[64], target[PATH_MAX];
  snprintf(parent, sizeof parent, "%d", (int)getppid());
  snprintf(exe, sizeof exe, "/proc/%s/exe", parent);
  const ssize_t n = readlink(exe, target, sizeof target - 1);
  target[n < 0 ? 0 : n] = '\0';
  const char* qel = getenv("QEL_BENCH_QEL");
  const int child = qel && strcmp(target, qel) == 0;
  long kb, faults;
  long long ns;
  if (child) {
    kb = peakKb(parent);
    ns = cpuNanos(parent);
    faults = minorFaults(parent);
  } else {
    /* This process carries qel's figures: the resource usage's peak spans the exec
       (VmHWM would be this image's alone). */
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    kb = usage.ru_maxrss;
    ns = cpuNanos("self");
    faults = usage.ru_minflt;
  }
  const char* log = getenv("QEL_BENCH_PROBE_LOG");
  if (log) {
    FILE* f = fopen(log, "a");
    if (f) {
      fprintf(f, "%ld %lld %ld", kb, ns, faults);
      for (int i = 1; i < argc; ++i) fprintf(f, " %s", argv[i]);
      fputc('\n', f);
      fclose(f);
    }
  }
  argv[0] = (char*)QEL_BENCH_REAL_GIT;
  execv(QEL_BENCH_REAL_GIT, argv);
  perror("exec git");
  return 127;
}
