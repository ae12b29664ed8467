// The entry: recognise the personality, set up the logger, run the command tree.
#include "log/log.hpp"

int main() {
  qel::log::setup();
  return 0;
}
