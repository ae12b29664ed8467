// The checks a commit or push must pass before git acts, run in order until one refuses.
#pragma once

#include <memory>
#include <vector>

#include "base/error.hpp"

namespace qel::validators {

class Validator {
 public:
  virtual ~Validator() = default;
  // Nothing when the check passes; the refusal, or git's failure, otherwise.
  virtual base::Status IsValid() = 0;
};

using ValidatorList = std::vector<std::unique_ptr<Validator>>;

// Runs the validators in order and returns the first refusal.
base::Status RunValidators(const ValidatorList& validators);

}  // namespace qel::validators
