/*
 * Runs a glob program by advancing its whole set of live instructions one character at a time.
 * start or load fills current_, step builds next_ from it and swaps the two, and accepted looks
 * for a live Match.
 */
#include "ignore/nfa.hpp"

#include <utility>

namespace qel::ignore {

using Op = Glob::Op;
using Inst = Glob::Inst;

Simulation::Simulation(const std::vector<Inst>& program, const std::vector<Glob::CharClass>& classes)
    : program_(program), classes_(classes), current_(program.size()), next_(program.size()) {}

void Simulation::start(const std::vector<uint32_t>& from) {
  current_.clear();
  for (uint32_t s : from) close(current_, s);
}

// Moves without a character are not followed here, so the states must already be closed, as start
// and step leave them.
void Simulation::load(const uint32_t* states, size_t count) {
  current_.clear();
  for (size_t i = 0; i < count; ++i) {
    if (!current_.contains(states[i])) current_.insert(states[i]);
  }
  work_ += count;
}

void Simulation::step(char32_t c) {
  next_.clear();
  const bool slash = c == '/';
  for (uint32_t s : current_.states()) {
    const Inst& in = program_[s];
    switch (in.op) {
      case Op::Char:
        if (c == in.c) close(next_, s + 1);
        break;
      case Op::AnyChar:
        if (!slash) close(next_, s + 1);
        break;
      case Op::Class:
        if (!slash && classes_[in.arg].contains(c)) close(next_, s + 1);
        break;
      case Op::Star:
        if (!slash) close(next_, s);
        break;
      case Op::AnyPath: close(next_, s); break;
      // With DirsStart at 0, DirsMid at 1, Char b at 2 and Match at 3, the name x/b goes from {0,
      // 2} to {1} on x, back to {0, 2} on the slash, and to {1, 3} on b.
      case Op::DirsStart: close(next_, slash ? s : s + 1); break;
      case Op::DirsMid: close(next_, slash ? s - 1 : s); break;
      case Op::Split:
      case Op::Jump:
      // A Match that is live before another character drops out, so a mere prefix is not accepted.
      case Op::Match: break;
    }
  }
  std::swap(current_, next_);
}

bool Simulation::accepted() const {
  for (uint32_t s : current_.states()) {
    if (program_[s].op == Op::Match) return true;
  }
  return false;
}

// Adds a state and every state reachable from it without a character.
void Simulation::close(StateSet& set, uint32_t start) {
  pending_.push_back(start);
  while (!pending_.empty()) {
    const uint32_t s = pending_.back();
    pending_.pop_back();
    ++work_;
    // Stops loops of moves without a character; the repeated visit still counts as work.
    if (set.contains(s)) continue;
    set.insert(s);
    const Inst& in = program_[s];
    switch (in.op) {
      case Op::Split:
        pending_.push_back(in.alt);
        pending_.push_back(in.arg);
        break;
      case Op::Jump: pending_.push_back(in.arg); break;
      case Op::Star:
      case Op::AnyPath: pending_.push_back(s + 1); break;
      case Op::DirsStart: pending_.push_back(s + 2); break;
      default: break;
    }
  }
}

}  // namespace qel::ignore
