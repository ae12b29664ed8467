/*
 * Matches a name against a glob in two stages: the pattern is parsed into a tree of nodes, then
 * the tree is matched by backtracking. A parse failure at any depth comes back as nullopt and ends
 * the parse. In matching, each node tries the positions where it could end and hands each one to a
 * continuation that matches whatever follows, so a failure later on makes an earlier node try its
 * next choice.
 */
#include "glob_reference.hpp"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qel::fuzz {
namespace {

struct Node;
using Sequence = std::vector<Node>;

// One node serves all kinds: `c` has meaning for Char, `negated` and `ranges` for Class,
// `alternatives` for Group.
struct Node {
  enum class Kind { Char, One, Class, Star, AnyPath, Dirs, Group } kind = Kind::Char;
  char32_t c = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
  std::vector<Sequence> alternatives;
};

Node make(Node::Kind kind, char32_t c = 0) {
  Node node;
  node.kind = kind;
  node.c = c;
  return node;
}

// Reads the pattern into nested sequences, tracking whether the next item stands at the
// start of a path element, which is what decides if "**" is a globstar.
class Reader {
 public:
  explicit Reader(std::u32string_view p) : p_(p) {}

  std::optional<Sequence> all() {
    bool start = true;
    auto seq = sequence(false, start);
    if (!seq || i_ != p_.size()) return std::nullopt;
    return seq;
  }

 private:
  // Reads up to the end, or up to "," or "}" of the enclosing brace; `start` says whether
  // the sequence begins an element and comes back saying whether it ended at one.
  std::optional<Sequence> sequence(bool inGroup, bool& start) {
    Sequence seq;
    while (i_ < p_.size()) {
      const char32_t c = p_[i_];
      // The delimiter is left unread, because the Group branch looks at it to tell another
      // alternative from the end. Outside braces both characters are literals.
      if (inGroup && (c == ',' || c == '}')) return seq;
      if (c == '\\') {
        if (i_ + 1 == p_.size()) return std::nullopt;
        seq.push_back(make(Node::Kind::Char, p_[i_ + 1]));
        // An escaped slash begins a new element just as a bare one does.
        start = p_[i_ + 1] == '/';
        i_ += 2;
      } else if (c == '*') {
        size_t j = i_;
        while (j < p_.size() && p_[j] == '*') ++j;
        const bool endsElement = j == p_.size() || p_[j] == '/' || (inGroup && (p_[j] == ',' || p_[j] == '}'));
        // Both sides must be element boundaries: "a**" and "**a" fall through to a plain Star,
        // however many stars the run has.
        if (j - i_ >= 2 && start && endsElement) {
          if (j < p_.size() && p_[j] == '/') {
            seq.push_back(make(Node::Kind::Dirs));
            start = true;
            i_ = j + 1;
          } else {
            seq.push_back(make(Node::Kind::AnyPath));
            start = false;
            i_ = j;
          }
        } else {
          seq.push_back(make(Node::Kind::Star));
          start = false;
          i_ = j;
        }
      } else if (c == '?') {
        seq.push_back(make(Node::Kind::One));
        start = false;
        ++i_;
      } else if (c == '[') {
        auto cls = charClass();
        if (!cls) return std::nullopt;
        seq.push_back(std::move(*cls));
        start = false;
      } else if (c == '{') {
        ++i_;
        Node group = make(Node::Kind::Group);
        bool allEnd = true;
        while (true) {
          // Every alternative begins where the group does, so each gets its own copy of `start`.
          bool altStart = start;
          auto alt = sequence(true, altStart);
          // Input that runs out here means the brace was never closed; past this check p_[i_] is
          // "," or "}".
          if (!alt || i_ == p_.size()) return std::nullopt;
          // After the group an element starts only if every alternative ended at one: in
          // "{a/,b}**" the "b" does not, so the stars become a Star.
          allEnd = allEnd && altStart;
          group.alternatives.push_back(std::move(*alt));
          if (p_[i_++] == '}') break;
        }
        seq.push_back(std::move(group));
        start = allEnd;
      } else {
        seq.push_back(make(Node::Kind::Char, c));
        start = c == '/';
        ++i_;
      }
    }
    return seq;
  }

  // The caller must ensure that i_ is inside the pattern. An escape yields the character after the
  // backslash, which keeps "]" or "-" from acting as syntax.
  std::optional<char32_t> classChar() {
    if (p_[i_] == '\\') {
      if (i_ + 1 >= p_.size()) return std::nullopt;
      i_ += 2;
      return p_[i_ - 1];
    }
    return p_[i_++];
  }

  std::optional<Node> charClass() {
    Node node = make(Node::Kind::Class);
    ++i_;
    if (i_ < p_.size() && (p_[i_] == '!' || p_[i_] == '^')) {
      node.negated = true;
      ++i_;
    }
    while (true) {
      if (i_ >= p_.size()) return std::nullopt;
      // A "]" closes the class even in first place, so "[]" has no ranges and matches nothing,
      // while "[!]" matches any character but "/".
      if (p_[i_] == ']') break;
      auto lo = classChar();
      if (!lo) return std::nullopt;
      char32_t hi = *lo;
      // A hyphen right before "]" is literal: "[a-]" yields the pairs a-a and hyphen-hyphen,
      // "[a-c]" the single pair a-c.
      if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']') {
        ++i_;
        auto h = classChar();
        if (!h) return std::nullopt;
        hi = *h;
      }
      node.ranges.emplace_back(*lo, hi);
    }
    ++i_;
    return node;
  }

  std::u32string_view p_;
  size_t i_ = 0;
};

using Rest = std::function<bool(size_t)>;

bool inClass(const Node& node, char32_t c) {
  bool found = false;
  for (const auto& [lo, hi] : node.ranges) found = found || (lo <= c && c <= hi);
  return found != node.negated;
}

// Whether the items from index i on match the name from pos, with `rest` accepting where
// they end.
bool matchFrom(const Sequence& seq, size_t i, std::u32string_view name, size_t pos, const Rest& rest) {
  if (i == seq.size()) return rest(pos);
  const Node& node = seq[i];
  // Captures by reference, which holds because it is only called while this call is still running.
  auto next = [&](size_t p) { return matchFrom(seq, i + 1, name, p, rest); };
  const bool have = pos < name.size();
  switch (node.kind) {
    case Node::Kind::Char: return have && name[pos] == node.c && next(pos + 1);
    case Node::Kind::One: return have && name[pos] != '/' && next(pos + 1);
    case Node::Kind::Class: return have && name[pos] != '/' && inClass(node, name[pos]) && next(pos + 1);
    case Node::Kind::Star:
      for (size_t end = pos;; ++end) {
        // Tried before the boundary test, so the star can also end right at a slash or at the end
        // of the name: on "a/b" it tries ends 0 and 1.
        if (next(end)) return true;
        if (end == name.size() || name[end] == '/') return false;
      }
    case Node::Kind::AnyPath:
      for (size_t end = pos; end <= name.size(); ++end) {
        if (next(end)) return true;
      }
      return false;
    case Node::Kind::Dirs:
      // Nothing, or whole elements each closed by its "/".
      if (next(pos)) return true;
      for (size_t end = pos + 1; end <= name.size(); ++end) {
        if (name[end - 1] == '/' && next(end)) return true;
      }
      return false;
    case Node::Kind::Group:
      for (const Sequence& alt : node.alternatives) {
        // Passing `next` as the continuation lets a later failure reach the other alternatives:
        // for "{a,ab}c" on "abc", "a" matches but "c" then fails at 1, so "ab" is tried.
        if (matchFrom(alt, 0, name, pos, next)) return true;
      }
      return false;
  }
  return false;
}

}  // namespace

bool referenceGlobMatch(std::u32string_view pattern, std::u32string_view name) {
  auto seq = Reader(pattern).all();
  if (!seq) return false;
  // The last continuation accepts only the end of the name; without it "a" would match "ab".
  return matchFrom(*seq, 0, name, 0, [&](size_t pos) { return pos == name.size(); });
}

}  // namespace qel::fuzz
