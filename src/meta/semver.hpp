// Version precedence for release names: semantic versions with a leading "v".
#pragma once

#include <string_view>

namespace qel::meta {

// True for "v" + MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD] with no leading zeros, and for
// the shortened forms v1 and v1.2, which stand for v1.0.0 and v1.2.0 and take no suffix.
bool IsValidVersion(std::string_view v);

// -1, 0 or 1 as a is lower than, equal to or higher than b by semantic-version precedence.
// Build metadata is ignored; an invalid version is lower than every valid one, and two
// invalid versions are equal.
int Compare(std::string_view a, std::string_view b);

}  // namespace qel::meta
