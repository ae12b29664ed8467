// A binary plugin for the tests under wine: asked with "list-method" it names one hook,
// pre-commit; run as that hook it says so and ends with the status in
// QEL_TEST_HOOK_STATUS (0 without it), which the hook inherits from the tool's environment.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  // The C runtime's text mode would end each line with "\r\n", and the tool takes the
  // listing's lines as they are: "pre-commit\r" is no hook it knows.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 2 && std::strcmp(argv[1], "list-method") == 0) {
    std::printf("pre-commit\n");
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "pre-commit") == 0) {
    std::printf("binary hook ran\n");
    const char* status = std::getenv("QEL_TEST_HOOK_STATUS");
    return status == nullptr ? 0 : std::atoi(status);
  }
  std::fprintf(stderr, "unexpected arguments\n");
  return 2;
}
