// The server's JSON answers of API version 1, which are the records themselves. Beyond
// not crashing: every record type decodes or fails with a message, from the text as from
// the parsed value alike.
#include "corvan/decode.hpp"
#include "corvan/json_lookup.hpp"
#include "support.hpp"

namespace {

template <class T>
void decodeBoth(std::string_view text, const qel::base::Result<qel::corvan::Json>& value) {
  auto fromText = qel::corvan::Decode<T>(text);
  if (!value) {
    qel::fuzz::check(!fromText, "text that does not parse decodes nothing");
    return;
  }
  auto fromValue = qel::corvan::DecodeValue<T>(*value);
  qel::fuzz::check(fromText.has_value() == fromValue.has_value(), "text and value decode alike");
  if (!fromText) qel::fuzz::check(!fromText.error().message().empty(), "a failure says why");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel::corvan;
  const std::string_view text = qel::fuzz::asText(data, size);
  const auto value = ParseJson(text);
  decodeBoth<Account>(text, value);
  decodeBoth<BaseRepoSettings>(text, value);
  decodeBoth<AdvancedSettings>(text, value);
  decodeBoth<std::vector<BranchRule>>(text, value);
  if (value) (void)ThroughDouble(*value);
  return 0;
}
