#include "ignore/glob.hpp"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <utility>

#include "ignore/glob_union.hpp"
#include "base/text.hpp"
#include "ignore/code_points.hpp"

namespace qel::ignore {
namespace {

// The work the automaton of a pattern with braces may spend on one name before the bit
// vectors take over: far more than any hand-written pattern needs. When the bit vectors
// follow the braces cheaply, the automaton only serves names that walk few small states
// (it answers those several times faster), and gives up much sooner.
constexpr size_t kMaxAutomatonWork = size_t{1} << 18;
constexpr size_t kCheapChainAutomatonWork = size_t{1} << 12;

// The set bits of a word. Built for any x86-64, std::popcount is a library call, a quarter
// of the run of a long chain of stars in braces (it counts every live word of every
// character): the few shifts and masks inline cost less.
size_t countBits(uint64_t word) {
#if defined(__POPCNT__)
  return static_cast<size_t>(std::popcount(word));
#else
  word -= (word >> 1) & 0x5555555555555555ULL;
  word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
  word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<size_t>((word * 0x0101010101010101ULL) >> 56);
#endif
}

using Op = Glob::Op;
using Inst = Glob::Inst;

// Patterns longer than this are refused rather than risk the instruction indexes.
constexpr size_t kMaxPattern = size_t{1} << 28;

// Turns a pattern into instructions in one pass, without recursion, so that neither deep
// brace nesting nor a long pattern costs more than its length.
class Compiler {
 public:
  Compiler(std::u32string pattern, std::vector<Inst>& program, std::vector<Glob::CharClass>& classes)
      : p_(std::move(pattern)), program_(program), classes_(classes) {}

  bool run() {
    if (p_.size() >= kMaxPattern) return false;
    while (i_ < p_.size()) {
      const char32_t c = p_[i_];
      if (c == '\\') {
        if (i_ + 1 == p_.size()) return false;
        literal(p_[i_ + 1]);
        i_ += 2;
      } else if (c == '*') {
        stars();
      } else if (c == '?') {
        emit({Op::AnyChar});
        elementStart_ = false;
        ++i_;
      } else if (c == '[') {
        if (!charClass()) return false;
      } else if (c == '{') {
        openGroup();
        ++i_;
      } else if (c == ',' && !groups_.empty()) {
        nextAlternative();
        ++i_;
      } else if (c == '}' && !groups_.empty()) {
        closeGroup();
        ++i_;
      } else {
        literal(c);
        ++i_;
      }
    }
    if (!groups_.empty()) return false;
    emit({Op::Match});
    return true;
  }

 private:
  struct Group {
    uint32_t split;                // the Split that leads to the current alternative
    std::vector<uint32_t> jumps;   // ends of the earlier alternatives, to the group's end
    bool startsElement;            // whether the brace stood at a path element's start
    bool allEndElement;            // whether every alternative so far ended at one
  };

  uint32_t emit(Inst inst) {
    program_.push_back(inst);
    return static_cast<uint32_t>(program_.size() - 1);
  }

  void literal(char32_t c) {
    emit({Op::Char, c});
    elementStart_ = c == '/';
  }

  bool endsAlternative(size_t j) const {
    return !groups_.empty() && j < p_.size() && (p_[j] == ',' || p_[j] == '}');
  }

  // A run of stars is one "*", or a globstar when it is a whole path element.
  void stars() {
    size_t j = i_;
    while (j < p_.size() && p_[j] == '*') ++j;
    const bool whole = j - i_ >= 2 && elementStart_ &&
                       (j == p_.size() || p_[j] == '/' || endsAlternative(j));
    if (!whole) {
      emit({Op::Star});
      elementStart_ = false;
      i_ = j;
    } else if (j < p_.size() && p_[j] == '/') {
      emit({Op::DirsStart});
      emit({Op::DirsMid});
      elementStart_ = true;
      i_ = j + 1;
    } else {
      emit({Op::AnyPath});
      elementStart_ = false;
      i_ = j;
    }
  }

  bool classChar(size_t& j, char32_t& out) const {
    if (p_[j] == '\\') {
      if (j + 1 >= p_.size()) return false;
      out = p_[j + 1];
      j += 2;
    } else {
      out = p_[j];
      ++j;
    }
    return true;
  }

  bool charClass() {
    size_t j = i_ + 1;
    Glob::CharClass cls;
    if (j < p_.size() && (p_[j] == '!' || p_[j] == '^')) {
      cls.negated = true;
      ++j;
    }
    while (true) {
      if (j >= p_.size()) return false;
      if (p_[j] == ']') break;
      char32_t lo = 0;
      if (!classChar(j, lo)) return false;
      char32_t hi = lo;
      if (j + 1 < p_.size() && p_[j] == '-' && p_[j + 1] != ']') {
        ++j;
        if (!classChar(j, hi)) return false;
      }
      cls.ranges.emplace_back(lo, hi);
    }
    classes_.push_back(std::move(cls));
    emit({Op::Class, 0, static_cast<uint32_t>(classes_.size() - 1)});
    elementStart_ = false;
    i_ = j + 1;
    return true;
  }

  void openGroup() {
    const uint32_t split = emit({Op::Split});
    program_[split].arg = split + 1;
    groups_.push_back(Group{split, {}, elementStart_, true});
  }

  void nextAlternative() {
    Group& g = groups_.back();
    g.allEndElement = g.allEndElement && elementStart_;
    g.jumps.push_back(emit({Op::Jump}));
    const uint32_t split = emit({Op::Split});
    program_[g.split].alt = split;
    program_[split].arg = split + 1;
    g.split = split;
    elementStart_ = g.startsElement;
  }

  void closeGroup() {
    Group& g = groups_.back();
    g.allEndElement = g.allEndElement && elementStart_;
    // The last alternative has no further one to try.
    program_[g.split].alt = program_[g.split].arg;
    const auto end = static_cast<uint32_t>(program_.size());
    for (uint32_t jump : g.jumps) program_[jump].arg = end;
    elementStart_ = g.allEndElement;
    groups_.pop_back();
  }

  std::u32string p_;
  std::vector<Inst>& program_;
  std::vector<Glob::CharClass>& classes_;
  size_t i_ = 0;
  bool elementStart_ = true;
  std::vector<Group> groups_;
};

}  // namespace

bool Glob::CharClass::contains(char32_t c) const {
  bool found = false;
  for (const auto& [lo, hi] : ranges) {
    if (lo <= c && c <= hi) {
      found = true;
      break;
    }
  }
  return found != negated;
}

// A program as bit vectors, one bit per instruction: every instruction either consumes a
// character into the next one, or stays on one, or (DirsMid) goes back one on "/"; moving
// on without a character to the next instruction only ever goes forward over a run of
// Star, AnyPath, DirsStart and Split instructions, which one multi-word addition closes at
// once. Braces add the only other moves without a character, all of them forward: a Split
// to its next alternative and a Jump to its group's end. Those are followed word by word
// after the runs, each group of them with one target in one word at most once; one that
// lands in the word at hand closes that word again.
struct Glob::Chain {
  size_t words = 0;
  std::vector<uint64_t> advanceAscii;  // words for each ASCII character: consumes it into the next
  std::vector<uint64_t> advanceOther;  // the same for any code point beyond ASCII, before `special`
  std::vector<uint32_t> special;       // instructions whose answer beyond ASCII depends on the code point
  std::vector<uint64_t> stayOther;     // stays on a character other than "/"
  std::vector<uint64_t> staySlash;     // stays on "/"
  std::vector<uint64_t> dirsMid;       // DirsMid: goes back one on "/"; never entered without a character
  std::vector<uint64_t> passable;      // moves on without a character
  std::vector<uint64_t> starts;        // passable, less DirsMid (passed through only from its DirsStart)
  std::vector<uint64_t> sources;       // a Split to a later alternative, or a Jump
  std::vector<uint32_t> target;        // for each source: where it moves without a character
  std::vector<uint64_t> sameTarget;    // for each source: the sources of its word with its target
  size_t targetGroups = 0;             // distinct (word, target) pairs among the sources
  uint32_t match = 0;

  static void set(std::vector<uint64_t>& bits, size_t offset, uint32_t i) {
    bits[offset + i / 64] |= uint64_t{1} << (i % 64);
  }

  Chain(const std::vector<Inst>& program, const std::vector<CharClass>& classes)
      : words((program.size() + 63) / 64),
        advanceAscii(128 * words),
        advanceOther(words),
        stayOther(words),
        staySlash(words),
        dirsMid(words),
        passable(words),
        starts(words),
        sources(words),
        match(static_cast<uint32_t>(program.size() - 1)) {
    for (uint32_t i = 0; i < program.size(); ++i) {
      const Inst& in = program[i];
      auto mark = [&](std::initializer_list<std::vector<uint64_t>*> into) {
        for (std::vector<uint64_t>* bits : into) set(*bits, 0, i);
      };
      auto advanceOn = [&](auto accepts) {
        for (char32_t c = 0; c < 128; ++c) {
          if (accepts(c)) set(advanceAscii, c * words, i);
        }
      };
      switch (in.op) {
        case Op::Char:
          if (in.c < 128) set(advanceAscii, in.c * words, i);
          else special.push_back(i);
          break;
        case Op::AnyChar:
          advanceOn([](char32_t c) { return c != '/'; });
          mark({&advanceOther});
          break;
        case Op::Class: {
          const CharClass& cls = classes[in.arg];
          advanceOn([&](char32_t c) { return c != '/' && cls.contains(c); });
          const bool varies = std::any_of(cls.ranges.begin(), cls.ranges.end(), [](const auto& r) { return r.second >= 0x80; });
          if (varies) special.push_back(i);
          else if (cls.negated) mark({&advanceOther});
          break;
        }
        case Op::Star: mark({&stayOther, &passable, &starts}); break;
        case Op::AnyPath: mark({&stayOther, &staySlash, &passable, &starts}); break;
        case Op::DirsStart:
          advanceOn([](char32_t c) { return c != '/'; });
          mark({&advanceOther, &staySlash, &passable, &starts});
          break;
        case Op::DirsMid: mark({&stayOther, &dirsMid, &passable}); break;
        case Op::Split:
          mark({&passable, &starts});
          if (in.alt != i + 1) addSource(i, in.alt);
          break;
        case Op::Jump: addSource(i, in.arg); break;
        case Op::Match: break;
      }
    }
  }

  void addSource(uint32_t source, uint32_t to) {
    if (target.empty()) {
      target.resize(words * 64);
      sameTarget.resize(words * 64);
    }
    set(sources, 0, source);
    target[source] = to;
    const size_t word = source / 64;
    uint64_t group = uint64_t{1} << (source % 64);
    for (uint64_t others = sources[word] & ~group; others != 0; others &= others - 1) {
      const uint32_t other = static_cast<uint32_t>(word * 64) + static_cast<uint32_t>(std::countr_zero(others));
      if (target[other] == to) group |= sameTarget[other];
    }
    if (group == (uint64_t{1} << (source % 64))) ++targetGroups;
    for (uint64_t members = group; members != 0; members &= members - 1) {
      sameTarget[word * 64 + static_cast<size_t>(std::countr_zero(members))] = group;
    }
  }

  // Whether following the braces' moves costs little beside the runs.
  bool cheap() const { return targetGroups <= 4 * words + 8; }

  // Closes the runs of one word: a state at the start of a run of passable instructions
  // carries into the one past its end. Returns the carry into the next word.
  uint64_t closeWord(std::vector<uint64_t>& states, size_t w, uint64_t carry) const {
    const uint64_t from = states[w] & starts[w];
    const uint64_t sum = from + passable[w];
    const uint64_t total = sum + carry;
    states[w] |= (total ^ passable[w]) & ~(dirsMid[w] & ~states[w]);
    return (sum < from ? 1 : 0) | (total < sum ? 1 : 0);
  }

  // Follows the braces' moves out of word w, closing it again when one lands in it.
  // Returns the carry into the next word; *far is raised to the highest word a move
  // landed in.
  uint64_t followSources(std::vector<uint64_t>& states, size_t w, uint64_t carry, uint64_t carryOut,
                         size_t* far) const {
    uint64_t pending = states[w] & sources[w];
    while (pending != 0) {
      const auto bit = static_cast<unsigned>(std::countr_zero(pending));
      const size_t source = w * 64 + bit;
      pending &= ~sameTarget[source];
      const uint32_t to = target[source];
      const uint64_t toBit = uint64_t{1} << (to % 64);
      if (states[to / 64] & toBit) continue;
      states[to / 64] |= toBit;
      *far = std::max<size_t>(*far, to / 64);
      if (to / 64 != w) continue;
      carryOut = closeWord(states, w, carry);
      // Only sources past this one can have come alive.
      pending = states[w] & sources[w] & ~((uint64_t{2} << bit) - 1);
    }
    return carryOut;
  }

  // Adds to the states those reachable without a character. Words from `reach` on hold
  // no state yet, so the pass stops at the first of them that nothing carries into.
  // Returns one past the highest word with a live state, and adds the live states to
  // *live when given.
  size_t close(std::vector<uint64_t>& states, size_t reach, size_t* live) const {
    uint64_t* bits = states.data();
    const uint64_t* fromStarts = starts.data();
    const uint64_t* runs = passable.data();
    const uint64_t* mids = dirsMid.data();
    uint64_t carry = 0;
    size_t w = 0;
    if (target.empty()) {
      for (; w < words && (w < reach || carry != 0); ++w) {
        const uint64_t from = bits[w] & fromStarts[w];
        const uint64_t sum = from + runs[w];
        const uint64_t total = sum + carry;
        bits[w] |= (total ^ runs[w]) & ~(mids[w] & ~bits[w]);
        carry = (sum < from ? 1 : 0) | (total < sum ? 1 : 0);
      }
    } else {
      size_t far = 0;
      size_t count = 0;
      for (; w < words && (w < reach || carry != 0 || w <= far); ++w) {
        uint64_t carryOut = closeWord(states, w, carry);
        if (bits[w] & sources[w]) carryOut = followSources(states, w, carry, carryOut, &far);
        carry = carryOut;
        if (live != nullptr) count += countBits(bits[w]);
      }
      if (live != nullptr) *live += count;
    }
    while (w > 0 && bits[w - 1] == 0) --w;
    return w;
  }

  // With braces, the live instructions of every character are counted into *work, and
  // past `limit` the match gives up (no match), as a plain run of the states would.
  bool matches(std::string_view name, const std::vector<Inst>& program, const std::vector<CharClass>& classes,
               size_t* work = nullptr, size_t limit = 0) const {
    std::vector<uint64_t> states(words), next(words), advance(words);
    set(states, 0, 0);
    size_t top = close(states, 1, work);  // words of `states` that may hold a state
    size_t nextTop = 0;                   // the same for `next`
    CodePoints characters(name);
    for (char32_t c = 0; characters.next(c);) {
      if (work != nullptr && *work > limit) return false;
      const uint64_t* adv = nullptr;
      if (c < 128) {
        adv = &advanceAscii[c * words];
      } else {
        advance = advanceOther;
        for (uint32_t i : special) {
          const Inst& in = program[i];
          const bool accepts = in.op == Op::Char ? in.c == c : classes[in.arg].contains(c);
          if (accepts) set(advance, 0, i);
        }
        adv = advance.data();
      }
      const bool slash = c == '/';
      const std::vector<uint64_t>& stay = slash ? staySlash : stayOther;
      // A character moves a state at most one instruction on: one word past the top.
      const size_t reach = std::min(words, top + 1);
      uint64_t any = 0;
      uint64_t shiftedIn = 0;  // the top advancing state of the word below
      for (size_t w = 0; w < reach; ++w) {
        const uint64_t moving = states[w] & adv[w];
        uint64_t bits = (moving << 1) | shiftedIn | (states[w] & stay[w]);
        shiftedIn = moving >> 63;
        if (slash) {
          const uint64_t back = states[w] & dirsMid[w];
          bits |= back >> 1;
          if (w > 0) next[w - 1] |= back << 63;
          any |= back;
        }
        next[w] = bits;
        any |= bits;
      }
      std::fill(next.begin() + static_cast<std::ptrdiff_t>(reach),
                next.begin() + static_cast<std::ptrdiff_t>(std::max(reach, nextTop)), 0);
      if (!any) return false;
      nextTop = top;
      top = close(next, reach, work);
      std::swap(states, next);
    }
    if (work != nullptr && *work > limit) return false;
    return (states[match / 64] >> (match % 64)) & 1;
  }
};

Glob::Glob(std::string_view pattern, size_t maxWork) : maxWork_(maxWork) {
  valid_ = Compiler(base::decodeUtf8(pattern), program_, classes_).run();
  if (!valid_) {
    program_.clear();
    classes_.clear();
    return;
  }
  braceFree_ = std::none_of(program_.begin(), program_.end(),
                             [](const Inst& in) { return in.op == Op::Split || in.op == Op::Jump; });
  chain_ = std::make_shared<const Chain>(program_, classes_);
  if (braceFree_) return;
  auto braces = std::make_shared<GlobUnion>();
  braces->add(*this, 0);
  braces_ = std::move(braces);
}

bool Glob::matches(std::string_view name, size_t* work) const {
  if (!valid_) return false;
  if (braceFree_) {
    if (work != nullptr) *work += chain_->words * (name.size() + 1);
    return chain_->matches(name, program_, classes_);
  }
  // The automaton answers names that revisit its states; a name whose states keep
  // changing (a long chain of stars inside braces) is left to the bit vectors.
  size_t spent = 0;
  const size_t automatonWork = chain_->cheap() ? kCheapChainAutomatonWork : kMaxAutomatonWork;
  const GlobUnion::Answer answer = braces_->match(name, spent, std::min(maxWork_, automatonWork));
  if (answer.decided) {
    if (work != nullptr) *work += spent;
    return answer.tag.has_value();
  }
  size_t live = 0;
  const bool matched = chain_->matches(name, program_, classes_, &live, maxWork_);
  if (work != nullptr) *work += spent + live;
  return matched;
}

bool Glob::matchesOnBitVectors(std::string_view name) const {
  return valid_ && chain_->matches(name, program_, classes_);
}

bool globMatch(std::string_view pattern, std::string_view name) { return Glob(pattern).matches(name); }

}  // namespace qel::ignore
