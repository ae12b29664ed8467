// Many globs matched as one automaton that is built as names need it, with every step of
// its building counted, so that the work of a whole check is bounded whatever the
// patterns are.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ignore/glob.hpp"
#include "ignore/nfa.hpp"

namespace qel::ignore {

// The globs' programs run side by side as one: a state of the automaton is the set of
// live instructions of all of them. A state met once is kept with its moves on ASCII
// characters, so that the names of one change (which share folders, extensions and
// spellings) mostly walk states already built; building a state costs its instructions,
// and that work is what a caller bounds. When the kept states outgrow their room they are
// dropped and built again as needed.
class GlobUnion {
 public:
  // What one name met.
  struct Answer {
    bool decided = true;             // false: the work ran past the limit first
    std::optional<uint32_t> tag{};   // the lowest tag whose glob matches the whole name
  };

  // Adds a valid glob; a match of it answers tag. Tags need not be added in order.
  void add(const Glob& glob, uint32_t tag);
  bool empty() const { return starts_.empty(); }

  // Matches the name against every glob at once. The work done is added to work; once it
  // passes limit the answer is undecided.
  Answer match(std::string_view name, size_t& work, size_t limit) const;

 private:
  static constexpr int32_t kUnknown = -1;
  struct State {
    size_t offset = 0;    // into pool_
    uint32_t count = 0;   // live instructions
    std::optional<uint32_t> tag;  // the lowest tag among its Match instructions
  };

  // The state of exactly these live instructions (sorted), built when new. Building may
  // first drop every kept state: ids taken before are then stale (generation_ changes).
  int32_t intern(const std::vector<uint32_t>& live, size_t& work) const;
  int32_t startState(size_t& work) const;
  void forget() const;

  std::vector<Glob::Inst> program_;
  std::vector<Glob::CharClass> classes_;
  std::vector<uint32_t> starts_;
  std::unordered_map<uint32_t, uint32_t> tagOfMatch_;  // Match instruction -> tag

  // The states built so far, their instructions in one pool, and their ASCII moves.
  mutable std::vector<State> states_;
  mutable std::vector<uint32_t> pool_;
  mutable std::vector<int32_t> moves_;  // 128 per state
  mutable std::unordered_multimap<uint64_t, int32_t> byHash_;
  mutable std::vector<uint32_t> scratch_;
  mutable int32_t start_ = kUnknown;
  mutable int32_t dead_ = kUnknown;  // the state without live instructions, once built
  mutable uint64_t generation_ = 0;
  mutable std::optional<Simulation> simulation_;
};

}  // namespace qel::ignore
