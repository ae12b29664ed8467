// Version precedence of release names, three versions per input separated by line feeds.
// Beyond not crashing: comparison is a total order (reflexive, antisymmetric, transitive
// on the three), invalid versions sit below every valid one, and build metadata does not
// count.
#include "meta/semver.hpp"
#include "support.hpp"

namespace {

void checkOrder(const std::string& a, const std::string& b, const std::string& c) {
  using qel::meta::Compare;
  const int ab = Compare(a, b), bc = Compare(b, c), ac = Compare(a, c);
  const std::string detail = a + " | " + b + " | " + c;
  qel::fuzz::check(ab >= -1 && ab <= 1, "a result of -1, 0 or 1", detail);
  qel::fuzz::check(Compare(a, a) == 0, "reflexive", detail);
  qel::fuzz::check(Compare(b, a) == -ab, "antisymmetric", detail);
  if (ab <= 0 && bc <= 0) qel::fuzz::check(ac <= 0, "transitive", detail);
  if (ab == 0 && bc == 0) qel::fuzz::check(ac == 0, "equality transitive", detail);
  if (ab < 0 && bc <= 0) qel::fuzz::check(ac < 0, "strictly transitive", detail);
  const bool va = qel::meta::IsValidVersion(a), vb = qel::meta::IsValidVersion(b);
  if (va != vb) qel::fuzz::check(ab == (va ? 1 : -1), "invalid below valid", detail);
  if (!va && !vb) qel::fuzz::check(ab == 0, "invalid versions equal", detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> v = qel::fuzz::split(qel::fuzz::asText(data, size), '\n');
  v.resize(3);
  checkOrder(v[0], v[1], v[2]);
  checkOrder(v[2], v[0], v[1]);
  for (const std::string& version : v) {
    if (!qel::meta::IsValidVersion(version) || version.find('+') != std::string::npos) continue;
    const std::string built = version + "+build.7";
    if (qel::meta::IsValidVersion(built)) {
      qel::fuzz::check(qel::meta::Compare(version, built) == 0, "build metadata ignored", version);
    }
  }
  return 0;
}
