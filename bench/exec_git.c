/* The bench's lower limit for a pass-through: a static program that does nothing but
   hand its command line to git with exec. */
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  (void)argc;
  argv[0] = (char*)QEL_BENCH_REAL_GIT;
  execv(QEL_BENCH_REAL_GIT, argv);
  perror("exec git");
  return 127;
}
