// Sets or removes one environment variable for the length of a test and puts the old
// value back afterwards.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace qel::testsupport {

class ScopedEnv {
 public:
  // Sets the variable to value, or removes it when value is absent.
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), saved_(platform::getEnv(name_)) {
    apply(value);
  }
  ~ScopedEnv() { apply(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      platform::setEnv(name_, *value);
    } else {
      platform::unsetEnv(name_);
    }
  }
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace qel::testsupport
