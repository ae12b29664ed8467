// The glob matcher of ignore rules and branch patterns, pattern and name both from the
// input ("pattern\0name"). On short inputs the compiled matcher must agree with the plain
// recursive reference, both directly and through the path rules of ignore::match; on any
// input a brace-free pattern must answer as the same pattern in one brace pair does.
#include "glob_reference.hpp"
#include "ignore/glob.hpp"
#include "ignore/match.hpp"
#include "base/text.hpp"
#include "support.hpp"

namespace {

// The reference tries every way to match, so it is asked only about short inputs.
constexpr size_t kReferenceLimit = 12;

std::u32string_view lastElement(std::u32string_view name) {
  const size_t cut = name.find_last_of(U"/\\");
  return cut == std::u32string_view::npos ? name : name.substr(cut + 1);
}

// ignore::match as its description reads: "dir/" covers everything below dir, a pattern
// without "/" is tested against the last element, any other against the whole name.
bool referencePathMatch(std::u32string pattern, std::u32string_view name) {
  if (!pattern.empty() && pattern.back() == U'/') return qel::fuzz::referenceGlobMatch(pattern + U"**", name);
  if (pattern.find(U'/') == std::u32string::npos) return qel::fuzz::referenceGlobMatch(pattern, lastElement(name));
  return qel::fuzz::referenceGlobMatch(pattern, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  const std::string_view input = fuzz::asText(data, size);
  const size_t cut = input.find('\0');
  const std::string_view pattern = input.substr(0, cut);
  const std::string_view name = cut == std::string_view::npos ? input : input.substr(cut + 1);

  const ignore::Glob glob(pattern);
  const bool matched = glob.matches(name);
  const bool pathMatched = ignore::match(name, pattern);
  fuzz::check(glob.valid() || !matched, "a malformed pattern matches nothing");

  // A brace-free pattern runs on bit vectors alone; wrapped in one brace pair it runs on its
  // automaton first and, when that gives way, on bit vectors that follow the braces' moves
  // under a work bound. The two must agree wherever that bound cannot apply.
  if (pattern.find_first_of("{},") == std::string_view::npos &&
      (pattern.size() + 4) * (name.size() + 1) * 3 < ignore::Glob::kMaxWork) {
    const ignore::Glob braced("{" + std::string(pattern) + "}");
    fuzz::check(matched == braced.matches(name), "the braced form agrees with the plain one",
                std::string(pattern) + " | " + std::string(name));
  }

  const std::u32string p = base::decodeUtf8(pattern);
  const std::u32string n = base::decodeUtf8(name);
  if (p.size() > kReferenceLimit || n.size() > kReferenceLimit) return 0;
  const std::string detail = std::string(pattern) + " | " + std::string(name);
  fuzz::check(matched == fuzz::referenceGlobMatch(p, n), "Glob agrees with the reference", detail);
  fuzz::check(pathMatched == referencePathMatch(p, n), "ignore::match agrees with the reference", detail);
  return 0;
}
