/*
 * Joins the programs of several globs into one and builds a deterministic automaton from it while
 * names are matched. match walks along kept moves; where a move is unknown, it loads the state's
 * instructions into the simulation, steps it, and interns the sorted result as a state. Matching
 * is const yet changes the kept states, scratch_ and the simulation, so two threads must not match
 * on one object at once.
 */
#include "ignore/glob_union.hpp"

#include <algorithm>

#include "ignore/code_points.hpp"

namespace qel::ignore {
namespace {

using Op = Glob::Op;

// Room for the kept states: their instructions and their moves. Past it they are dropped,
// which only costs the work of building them again.
constexpr size_t kMaxPooled = size_t{1} << 21;
// Each state owns a row of kMoves entries, so this also caps moves_ at 16384 * 128 = 2097152
// entries.
constexpr size_t kMaxStates = size_t{1} << 14;
constexpr size_t kMoves = 128;

// The result depends on the order of the instructions, so a set has to be sorted to be found
// again.
uint64_t hashOf(const std::vector<uint32_t>& live) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ live.size();
  for (uint32_t s : live) {
    h ^= s;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
  }
  return h;
}

}  // namespace

// Targets and class indexes count from the glob's own start, so they shift by what is already
// joined: with 5 instructions present, a Jump to 2 becomes a Jump to 7. Moves to a neighbour, such
// as s + 1, need no change.
void GlobUnion::add(const Glob& glob, uint32_t tag) {
  const auto offset = static_cast<uint32_t>(program_.size());
  const auto classOffset = static_cast<uint32_t>(classes_.size());
  for (Glob::Inst in : glob.program()) {
    switch (in.op) {
      case Op::Class: in.arg += classOffset; break;
      case Op::Split:
        in.arg += offset;
        in.alt += offset;
        break;
      case Op::Jump: in.arg += offset; break;
      case Op::Match: tagOfMatch_[static_cast<uint32_t>(program_.size())] = tag; break;
      default: break;
    }
    program_.push_back(in);
  }
  classes_.insert(classes_.end(), glob.classes().begin(), glob.classes().end());
  starts_.push_back(offset);
  // The simulation's sets are sized to the old program, and the kept start state lacks the new
  // glob.
  simulation_.reset();
  forget();
}

void GlobUnion::forget() const {
  states_.clear();
  pool_.clear();
  moves_.clear();
  byHash_.clear();
  start_ = kUnknown;
  dead_ = kUnknown;
  ++generation_;
}

int32_t GlobUnion::intern(const std::vector<uint32_t>& live, size_t& work) const {
  const uint64_t hash = hashOf(live);
  work += live.size();
  auto [first, last] = byHash_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const State& known = states_[static_cast<size_t>(it->second)];
    work += known.count;
    if (known.count == live.size() && std::equal(live.begin(), live.end(), pool_.begin() + static_cast<std::ptrdiff_t>(known.offset))) {
      return it->second;
    }
  }
  // This has to precede reading the pool offset and the new id. It empties pool_, so live must not
  // point into it.
  if (pool_.size() + live.size() > kMaxPooled || states_.size() >= kMaxStates) forget();
  State state{pool_.size(), static_cast<uint32_t>(live.size()), std::nullopt};
  for (uint32_t s : live) {
    if (program_[s].op != Op::Match) continue;
    const uint32_t tag = tagOfMatch_.at(s);
    if (!state.tag || tag < *state.tag) state.tag = tag;
  }
  pool_.insert(pool_.end(), live.begin(), live.end());
  moves_.insert(moves_.end(), kMoves, kUnknown);
  const auto id = static_cast<int32_t>(states_.size());
  if (live.empty()) dead_ = id;
  states_.push_back(state);
  byHash_.emplace(hash, id);
  return id;
}

int32_t GlobUnion::startState(size_t& work) const {
  if (start_ != kUnknown) return start_;
  Simulation& run = *simulation_;
  const size_t before = run.work();
  run.start(starts_);
  work += run.work() - before;
  scratch_ = run.states();
  std::sort(scratch_.begin(), scratch_.end());
  start_ = intern(scratch_, work);
  return start_;
}

GlobUnion::Answer GlobUnion::match(std::string_view name, size_t& work, size_t limit) const {
  if (starts_.empty()) return {};
  if (!simulation_) simulation_.emplace(program_, classes_);
  Simulation& run = *simulation_;
  int32_t current = startState(work);
  CodePoints characters(name);
  for (char32_t c = 0; characters.next(c);) {
    if (work > limit) return {false};
    // The dead state is told by its id: the walk of a known move then reads nothing but
    // the move itself, the one load each character has to wait for.
    if (current == dead_) return {};
    const bool ascii = c < kMoves;
    const size_t move = static_cast<size_t>(current) * kMoves + c;
    if (ascii && moves_[move] != kUnknown) {
      current = moves_[move];
      continue;
    }
    const State& state = states_[static_cast<size_t>(current)];
    const size_t before = run.work();
    run.load(pool_.data() + state.offset, state.count);
    run.step(c);
    work += run.work() - before;
    scratch_ = run.states();
    std::sort(scratch_.begin(), scratch_.end());
    // intern may drop every state and number them from 0 again. The index in move would then point
    // into another state's row or past the end, so the move is kept only if the generation held;
    // next is valid either way.
    const uint64_t generation = generation_;
    const int32_t next = intern(scratch_, work);
    if (ascii && generation == generation_) moves_[move] = next;
    current = next;
  }
  // The loop tests the limit before each step, so the work of the last character is caught only
  // here.
  if (work > limit) return {false};
  return {true, states_[static_cast<size_t>(current)].tag};
}

}  // namespace qel::ignore
