#include "ignore/glob.hpp"

#include <algorithm>
#include <bitset>
#include <initializer_list>
#include <utility>

#include "ignore/text.hpp"

namespace qel::ignore {
namespace {

using Op = Glob::Op;
using Inst = Glob::Inst;

// Patterns longer than this are refused rather than risk the instruction indexes.
constexpr size_t kMaxPattern = size_t{1} << 28;

// Regular-expression pieces over bytes (RE2, Latin-1). One code point other than "/" is a
// byte other than "/" or a multi-byte UTF-8 form; the byte alternative also lets through
// forms the decoder splits differently, which only ever widens the expression.
constexpr std::string_view kReAnyChar = R"((?:[^/]|[\xc2-\xf4][\x80-\xbf]{1,3}))";
constexpr std::string_view kReStar = "[^/]*";
constexpr std::string_view kReAnyPath = R"([\x00-\xff]*)";
constexpr std::string_view kReDirs = "(?:[^/]*/)*";

void appendByte(std::string& re, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
    re += static_cast<char>(b);
  } else {
    re += "\\x";
    re += kHex[b >> 4];
    re += kHex[b & 15];
  }
}

// The bytes that stand for one code point as the decoder reads it.
void appendCodePoint(std::string& re, char32_t c) {
  if (c >= kInvalidByteBase) {
    appendByte(re, static_cast<unsigned char>(c - kInvalidByteBase));
  } else if (c < 0x80) {
    appendByte(re, static_cast<unsigned char>(c));
  } else if (c < 0x800) {
    appendByte(re, static_cast<unsigned char>(0xC0 | (c >> 6)));
    appendByte(re, static_cast<unsigned char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    appendByte(re, static_cast<unsigned char>(0xE0 | (c >> 12)));
    appendByte(re, static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
    appendByte(re, static_cast<unsigned char>(0x80 | (c & 0x3F)));
  } else {
    appendByte(re, static_cast<unsigned char>(0xF0 | (c >> 18)));
    appendByte(re, static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
    appendByte(re, static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
    appendByte(re, static_cast<unsigned char>(0x80 | (c & 0x3F)));
  }
}

// A class as bytes: its ASCII members exactly, anything beyond ASCII (a member of a
// negated class, or a class with members beyond ASCII) as any byte or multi-byte form.
void appendClass(std::string& re, const Glob::CharClass& cls) {
  std::bitset<128> ascii;
  bool beyondAscii = cls.negated;
  for (const auto& [lo, hi] : cls.ranges) {
    for (char32_t c = lo; c <= hi && c < 0x80; ++c) ascii.set(c);
    beyondAscii = beyondAscii || hi >= 0x80;
  }
  if (cls.negated) ascii.flip();
  ascii.reset('/');
  if (ascii.none() && !beyondAscii) {
    re += R"([^\x00-\xff])";
    return;
  }
  if (beyondAscii) re += "(?:";
  re += '[';
  for (unsigned char b = 0; b < 128; ++b) {
    if (ascii.test(b)) appendByte(re, b);
  }
  if (beyondAscii) re += R"(\x80-\xff]|[\xc2-\xf4][\x80-\xbf]{1,3}))";
  else re += ']';
}

// Turns a pattern into instructions in one pass, without recursion, so that neither deep
// brace nesting nor a long pattern costs more than its length.
class Compiler {
 public:
  Compiler(std::u32string pattern, std::vector<Inst>& program, std::vector<Glob::CharClass>& classes,
           std::string& regex)
      : p_(std::move(pattern)), program_(program), classes_(classes), re_(regex) {}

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
        re_ += kReAnyChar;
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
    appendCodePoint(re_, c);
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
      re_ += kReStar;
      elementStart_ = false;
      i_ = j;
    } else if (j < p_.size() && p_[j] == '/') {
      emit({Op::DirsStart});
      emit({Op::DirsMid});
      re_ += kReDirs;
      elementStart_ = true;
      i_ = j + 1;
    } else {
      emit({Op::AnyPath});
      re_ += kReAnyPath;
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
    appendClass(re_, cls);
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
    re_ += "(?:";
  }

  void nextAlternative() {
    Group& g = groups_.back();
    g.allEndElement = g.allEndElement && elementStart_;
    g.jumps.push_back(emit({Op::Jump}));
    re_ += '|';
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
    re_ += ')';
  }

  std::u32string p_;
  std::vector<Inst>& program_;
  std::vector<Glob::CharClass>& classes_;
  std::string& re_;
  size_t i_ = 0;
  bool elementStart_ = true;
  std::vector<Group> groups_;
};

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

// A brace-free program as bit vectors, one bit per instruction: every instruction either
// consumes a character into the next one, or stays on one, or (DirsMid) goes back one on
// "/"; moving on without a character only ever goes forward over a run of Star, AnyPath
// and DirsStart instructions, which one multi-word addition closes at once.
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
        case Op::Jump:
        case Op::Match: break;
      }
    }
  }

  // Adds to the states those reachable without a character: a state at the start of a
  // run of passable instructions carries into the one past its end.
  void close(std::vector<uint64_t>& states) const {
    uint64_t carry = 0;
    for (size_t w = 0; w < words; ++w) {
      const uint64_t from = states[w] & starts[w];
      const uint64_t sum = from + passable[w];
      const uint64_t total = sum + carry;
      const uint64_t nextCarry = (sum < from ? 1 : 0) | (total < sum ? 1 : 0);
      states[w] |= (total ^ passable[w]) & ~(dirsMid[w] & ~states[w]);
      carry = nextCarry;
    }
  }

  bool matches(std::string_view name, const std::vector<Inst>& program, const std::vector<CharClass>& classes) const {
    std::vector<uint64_t> states(words), next(words), advance(words);
    set(states, 0, 0);
    close(states);
    for (char32_t c : decodeUtf8(name)) {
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
      uint64_t any = 0;
      uint64_t shiftedIn = 0;  // the top advancing state of the word below
      for (size_t w = 0; w < words; ++w) {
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
      if (!any) return false;
      close(next);
      std::swap(states, next);
    }
    return (states[match / 64] >> (match % 64)) & 1;
  }
};

Glob::Glob(std::string_view pattern, size_t maxWork) : maxWork_(maxWork) {
  ascii_ = std::all_of(pattern.begin(), pattern.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  valid_ = Compiler(decodeUtf8(pattern), program_, classes_, regex_).run();
  if (!valid_) {
    program_.clear();
    classes_.clear();
    regex_.clear();
    return;
  }
  const bool braceFree = std::none_of(program_.begin(), program_.end(),
                                      [](const Inst& in) { return in.op == Op::Split || in.op == Op::Jump; });
  if (braceFree) chain_ = std::make_shared<const Chain>(program_, classes_);
}

namespace {

// One match: the set of live states, advanced a character at a time, counting its work.
class Simulation {
 public:
  Simulation(const std::vector<Inst>& program, const std::vector<Glob::CharClass>& classes)
      : program_(program), classes_(classes), current_(program.size()), next_(program.size()) {
    close(current_, 0);
  }

  bool dead() const { return current_.empty(); }
  size_t work() const { return work_; }

  void step(char32_t c) {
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
        case Op::DirsStart: close(next_, slash ? s : s + 1); break;
        case Op::DirsMid: close(next_, slash ? s - 1 : s); break;
        case Op::Split:
        case Op::Jump:
        case Op::Match: break;
      }
    }
    std::swap(current_, next_);
  }

  bool accepted() const {
    for (uint32_t s : current_.states()) {
      if (program_[s].op == Op::Match) return true;
    }
    return false;
  }

 private:
  // Adds a state and every state reachable from it without a character.
  void close(StateSet& set, uint32_t start) {
    pending_.push_back(start);
    while (!pending_.empty()) {
      const uint32_t s = pending_.back();
      pending_.pop_back();
      ++work_;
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

  const std::vector<Inst>& program_;
  const std::vector<Glob::CharClass>& classes_;
  StateSet current_;
  StateSet next_;
  std::vector<uint32_t> pending_;
  size_t work_ = 0;
};

}  // namespace

bool Glob::matches(std::string_view name) const {
  if (!valid_) return false;
  if (chain_) return chain_->matches(name, program_, classes_);
  Simulation run(program_, classes_);
  for (char32_t c : decodeUtf8(name)) {
    if (run.dead() || run.work() > maxWork_) return false;
    run.step(c);
  }
  return run.work() <= maxWork_ && run.accepted();
}

bool Glob::regexDecides(std::string_view name) const {
  if (!valid_ || !ascii_) return false;
  const size_t states = program_.size();
  if (name.size() >= maxWork_ / (3 * states)) return false;  // 3 * states * (size + 1) could pass the bound
  return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool globMatch(std::string_view pattern, std::string_view name) { return Glob(pattern).matches(name); }

}  // namespace qel::ignore
