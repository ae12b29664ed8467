// The glob dialect of ignore rules and branch patterns, compiled to a small automaton so
// that matching costs at most pattern length times name length, whatever the pattern.
//
// The dialect, with "/" as the separator:
//   *        any run of characters other than "/", also an empty one
//   ?        one character other than "/"
//   **       standing as a whole path element: any number of elements, none included.
//            "a/**/b" matches a/b and a/x/y/b; "**/b" matches b and x/b; "a/**" matches
//            everything below a (a/ and a/x/y, not a itself). Anywhere else it acts as "*".
//            An alternative's start counts as the element start its brace had; an
//            alternative's end counts as a path element end.
//   [abc]    one character of a class: single characters and ranges such as a-z; "!" or
//            "^" first negates it; "]" closes it (write "\]" for a literal one). A class
//            never matches "/".
//   {a,b}    alternatives, which may nest; "," and "}" outside braces are ordinary.
//   \c       the character c, literally.
// Characters are UTF-8 code points, compared exactly. A malformed pattern (an unclosed
// bracket or brace, a trailing backslash) matches nothing.
//
// Patterns come from files in repositories, so a crafted one must not stall a commit. A
// program's live states fit a bit vector: each character of the name costs a handful of
// word operations per 64 instructions, and for a pattern without braces (nearly all of
// them) the answer is always exact. Braces add moves that the bit vector follows one group
// at a time; a pattern with many of them runs first as an automaton whose states (sets of
// live instructions) are built as names need them and kept, so that a name repeating
// itself walks states already built, and falls back to the bit vector when a name's states
// keep changing. With braces the work is the live instructions summed over the name's
// characters, never exponential, and a match that would need more than kMaxWork units of
// it gives up and reports no match. Only patterns nobody writes by hand get near that
// limit; failing closed means such an ignore rule simply does not apply.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qel::ignore {

class GlobUnion;

class Glob {
 public:
  static constexpr size_t kMaxWork = size_t{1} << 23;

  // maxWork bounds the state visits of one match.
  explicit Glob(std::string_view pattern, size_t maxWork = kMaxWork);

  // False for a malformed pattern, which matches nothing.
  bool valid() const { return valid_; }
  // Whether the whole name matches. The work it took (state visits, or bit-vector words
  // touched) is added to *work when given, so that a caller can bound many matches at once.
  bool matches(std::string_view name, size_t* work = nullptr) const;
  // The answer of the bit vectors alone, without a work bound: what matches() answers
  // when neither the automaton nor the bound steps in (for comparing the two forms).
  bool matchesOnBitVectors(std::string_view name) const;

  // One automaton instruction; consuming ones advance to the next instruction unless noted.
  enum class Op : uint8_t {
    Char,       // the character c
    AnyChar,    // one character other than "/"
    Class,      // one character of classes_[arg]
    Star,       // a character other than "/" and stay, or move on without one
    AnyPath,    // any character and stay, or move on without one
    DirsStart,  // globstar with its "/": move on without a character (skipping DirsMid),
                // "/" and stay, or another character into DirsMid
    DirsMid,    // inside an element: a character other than "/" and stay, "/" back to DirsStart
    Split,      // move on to arg and to alt without a character
    Jump,       // move on to arg without a character
    Match,      // the whole name has matched
  };
  struct Inst {
    Op op;
    char32_t c = 0;
    uint32_t arg = 0;
    uint32_t alt = 0;
  };
  struct CharClass {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool contains(char32_t c) const;
  };

  // The bit-vector form of a program (glob.cpp).
  struct Chain;

  // The compiled program (empty when malformed), for running many globs as one automaton.
  const std::vector<Inst>& program() const { return program_; }
  const std::vector<CharClass>& classes() const { return classes_; }

 private:
  std::vector<Inst> program_;
  std::shared_ptr<const Chain> chain_;
  std::shared_ptr<const GlobUnion> braces_;  // the automaton of a pattern with many braces
  std::vector<CharClass> classes_;
  size_t maxWork_;
  bool valid_ = false;
  bool braceFree_ = false;
};

// Compiles the pattern and matches the whole name against it.
bool globMatch(std::string_view pattern, std::string_view name);

}  // namespace qel::ignore
