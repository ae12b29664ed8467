// Lenient decoding of the server's JSON into the records: unknown keys are ignored,
// missing keys and nulls leave zero values, keys match their fields without regard to
// letter case, and a value of the wrong type is an error.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "corvan/records.hpp"

namespace qel::corvan {

// Decodes a parsed value into T. Defined for Account, AccountData, APIResponse,
// BaseRepoSettings, AdvancedSettings, std::vector<BranchRule>, and std::optional of Account,
// AccountData, BaseRepoSettings, AdvancedSettings, std::vector<BranchRule>, Repo and
// BranchPermissionResult (null gives no record).
template <class T>
base::Result<T> DecodeValue(const Json& value);

// Parses the text, then decodes it as above.
template <class T>
base::Result<T> Decode(std::string_view text);

// The settings as an object with the server's own keys, which Decode<AdvancedSettings>
// reads back unchanged: a push hands the settings it was answered to the hook git runs.
Json Encode(const AdvancedSettings& settings);

// The value as it comes back from a round trip through double-precision numbers: every
// integer becomes the nearest double, so large ones lose their low digits or no longer
// fit an integer field.
Json ThroughDouble(const Json& value);

}  // namespace qel::corvan
