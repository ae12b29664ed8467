/* A stand-in git for the bench: notes qel's peak memory and the CPU time qel has used so
   far, then runs the real git in its place. qel either started it as a child (then its
   parent is qel) or became it by exec (then the figures of this very process include
   qel's, since CPU time and the peak resident size survive exec). One line is appended
   to $QEL_BENCH_PROBE_LOG: "<peak kB> <CPU ns> <arguments>". */
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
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

int main(int argc, char** argv) {
  char parent[32], exe[64], target[PATH_MAX];
  snprintf(parent, sizeof parent, "%d", (int)getppid());
  snprintf(exe, sizeof exe, "/proc/%s/exe", parent);
  const ssize_t n = readlink(exe, target, sizeof target - 1);
  target[n < 0 ? 0 : n] = '\0';
  const char* qel = getenv("QEL_BENCH_QEL");
  long long ns;
  long kb;
  if (qel && strcmp(target, qel) == 0) {
    ns = cpuNanos(parent);
    kb = peakKb(parent);
  } else {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    ns = cpuNanos("self");
    kb = usage.ru_maxrss;
  }
  const char* log = getenv("QEL_BENCH_PROBE_LOG");
  if (log) {
    FILE* f = fopen(log, "a");
    if (f) {
      fprintf(f, "%ld %lld", kb, ns);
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
