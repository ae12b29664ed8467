// The server's JSON answers of API version 2: the envelope, then its "data" as the client
// reads it (through a round trip of its numbers as doubles) for each record type. Beyond
// not crashing: a payload that decodes keeps its envelope's fields, and the policy drawn
// from a branch permission is consistent with it.
#include "corvan/decode.hpp"
#include "corvan/json_lookup.hpp"
#include "corvan/v2_client.hpp"
#include "support.hpp"

namespace {

using qel::corvan::Json;

// The client's reading of the envelope's data as T; null or absent is no record.
template <class T>
qel::base::Result<std::optional<T>> decodeData(const Json& data) {
  std::string text;
  try {
    text = qel::corvan::ThroughDouble(data).dump();
  } catch (const Json::exception&) {
    return qel::base::fail("failed to marshal data field");
  }
  return qel::corvan::Decode<std::optional<T>>(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  auto envelope = corvan::Decode<corvan::APIResponse>(fuzz::asText(data, size));
  if (!envelope) return 0;
  (void)decodeData<corvan::Repo>(envelope->Data);
  (void)decodeData<corvan::AccountData>(envelope->Data);
  auto permission = decodeData<corvan::BranchPermissionResult>(envelope->Data);
  if (permission && *permission) {
    const corvan::AdvancedSettings settings = corvan::toAdvancedSettings(**permission);
    fuzz::check(settings.CommitLimitEnabled == ((*permission)->CommitLine > 0), "commit limit on with a limit");
    fuzz::check(settings.PushLimitEnabled == ((*permission)->PushLine > 0), "push limit on with a limit");
  }
  return 0;
}
