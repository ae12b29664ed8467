// Running a glob program as a set of live instructions, one character at a time, with its
// work counted: the plain matcher for patterns with braces, and the step from which the
// many-rule automaton builds its states.
#pragma once

#include <cstdint>
#include <vector>

#include "ignore/glob.hpp"

namespace qel::ignore {

// A set of instruction indexes with constant-time insert, lookup and clear.
class StateSet {
 public:
  explicit StateSet(size_t capacity) : sparse_(capacity) { dense_.reserve(capacity); }
  bool contains(uint32_t s) const { return sparse_[s] < dense_.size() && dense_[sparse_[s]] == s; }
  void insert(uint32_t s) {
    sparse_[s] = static_cast<uint32_t>(dense_.size());
    dense_.push_back(s);
  }
  void clear() { dense_.clear(); }
  bool empty() const { return dense_.empty(); }
  const std::vector<uint32_t>& states() const { return dense_; }

 private:
  std::vector<uint32_t> sparse_;
  std::vector<uint32_t> dense_;
};

// The live instructions of one match, advanced a character at a time. Every instruction
// visit counts as one unit of work.
class Simulation {
 public:
  Simulation(const std::vector<Glob::Inst>& program, const std::vector<Glob::CharClass>& classes);

  // Starts over from the given instructions and everything they reach without a character.
  void start(const std::vector<uint32_t>& from);
  // Starts over from exactly these instructions, already closed.
  void load(const uint32_t* states, size_t count);
  void step(char32_t c);

  bool dead() const { return current_.empty(); }
  bool accepted() const;
  const std::vector<uint32_t>& states() const { return current_.states(); }
  size_t work() const { return work_; }

 private:
  void close(StateSet& set, uint32_t start);

  const std::vector<Glob::Inst>& program_;
  const std::vector<Glob::CharClass>& classes_;
  StateSet current_;
  StateSet next_;
  std::vector<uint32_t> pending_;
  size_t work_ = 0;
};

}  // namespace qel::ignore
