/*
 * Stops at the first failing check; an empty list passes.
 */
#include "validators/validator.hpp"

namespace qel::validators {

base::Status RunValidators(const ValidatorList& validators) {
  for (const auto& validator : validators) TRY(validator->IsValid());
  return base::ok();
}

}  // namespace qel::validators
