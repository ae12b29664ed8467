// Self-update: the newest release's installer, checked against its published SHA-256,
// takes the running executable's place, with a backup of the old one left beside it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace qel::install {

// Replaces the running executable by the newest release when it is newer than this one;
// nothing happens, and nothing is printed, otherwise.
base::Status doUpdateQel();

// Checks a download against the text of its digest file.
base::Status verifyDownload(std::string_view body, std::string_view digestFile, const std::string& url);

}  // namespace qel::install
