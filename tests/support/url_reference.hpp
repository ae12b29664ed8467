// The remote URL expression as RE2 matches it, byte by byte: the reference the hand-written
// URL reader is held to, by the unit tests and by the url fuzz target.
#pragma once

#include <re2/re2.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/url.hpp"
#include "git/url_reader.hpp"

namespace qel::testing {

class UrlReference {
 public:
  UrlReference() : pattern_(re2::StringPiece(git::urlExpression().data(), git::urlExpression().size()), latin1()) {}

  // The parts by name as views into the text, or nothing when the text does not match.
  std::optional<std::map<std::string, std::string_view>> match(std::string_view text) const {
    const int count = pattern_.NumberOfCapturingGroups() + 1;
    std::vector<re2::StringPiece> pieces(static_cast<size_t>(count));
    if (!pattern_.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, pieces.data(),
                        count)) {
      return std::nullopt;
    }
    std::map<std::string, std::string_view> parts{{"Raw", std::string_view(pieces[0].data(), pieces[0].size())}};
    for (const auto& [name, index] : pattern_.NamedCapturingGroups()) {
      const re2::StringPiece& piece = pieces[static_cast<size_t>(index)];
      parts[name] = std::string_view(piece.data(), piece.size());
    }
    return parts;
  }

 private:
  static RE2::Options latin1() {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return options;
  }
  RE2 pattern_;
};

// How the reader and the expression read one text: whether it matched, and every part on
// which they differ (empty when they agree). An absent part is empty on both sides; a
// present one must be the same span of the text.
struct UrlReadingComparison {
  bool matched = false;
  std::string difference;
};

inline std::string describeUrlPart(std::string_view text, std::string_view part) {
  if (part.empty()) return "(empty)";
  return std::to_string(part.data() - text.data()) + "+" + std::to_string(part.size()) + " '" + std::string(part) + "'";
}

inline UrlReadingComparison compareUrlReading(std::string_view text) {
  static const UrlReference reference;
  const auto expected = reference.match(text);
  const std::optional<git::UrlParts> read = git::readUrlParts(text);
  UrlReadingComparison comparison{expected.has_value(), {}};
  if (read.has_value() != expected.has_value()) {
    comparison.difference = expected ? "the expression matches, the reader does not" : "the reader matches, the expression does not";
    return comparison;
  }
  if (!read) return comparison;
  const std::map<std::string, std::string_view> readParts = {
      {"Protocol", read->Protocol}, {"User", read->User},   {"Password", read->Password},       {"Host", read->Host},
      {"Port", read->Port},         {"Project", read->Project}, {"Repository", read->Repository}, {"Raw", read->Raw}};
  for (const auto& [name, part] : readParts) {
    const auto it = expected->find(name);
    const std::string want = it == expected->end() ? "(no such group)" : describeUrlPart(text, it->second);
    const std::string got = describeUrlPart(text, part);
    if (got != want) comparison.difference += name + ": read " + got + ", expression " + want + "; ";
  }
  return comparison;
}

}  // namespace qel::testing
