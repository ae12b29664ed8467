// Ending the tool as its last child ended, the same way on every system.
#include "platform/platform.hpp"

namespace qel::platform {

const base::ErrorIdentity ErrDeadlinePassed{"the command ran past its deadline and was stopped"};

Status endAsChildEnded(const Status& ran) {
  if (ran) exitProcess(0);
  const Error& error = ran.error();
  if (error.isStartFailure()) return ran;
  if (auto signal = error.killedBy()) endBySignal(*signal);
  if (auto code = error.exitCode()) exitProcess(*code);
  return ran;
}

}  // namespace qel::platform
