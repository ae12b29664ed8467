// The characters of a name as the glob matchers read them, without decoding a copy of
// the name first.
#pragma once

#include <string>
#include <string_view>

#include "base/text.hpp"

namespace qel::ignore {

// Yields what base::decodeUtf8 would, in order. A check matches every path of a change,
// nearly all plain ASCII, and the decoded copy of each was one allocation and a second
// pass: ASCII bytes are yielded as they are, and only from the first other byte on is the
// rest decoded. A decoding that starts at a character boundary reads the same characters
// as one over the whole name, since a character never reaches back before its lead byte.
class CodePoints {
 public:
  explicit CodePoints(std::string_view name) : name_(name) {}

  bool next(char32_t& c) {
    if (!decoded_) {
      if (pos_ == name_.size()) return false;
      const auto byte = static_cast<unsigned char>(name_[pos_]);
      if (byte < 0x80) {
        c = byte;
        ++pos_;
        return true;
      }
      rest_ = base::decodeUtf8(name_.substr(pos_));
      decoded_ = true;
      pos_ = 0;
    }
    if (pos_ == rest_.size()) return false;
    c = rest_[pos_++];
    return true;
  }

 private:
  std::string_view name_;
  size_t pos_ = 0;  // into name_, then into rest_
  bool decoded_ = false;
  std::u32string rest_;
};

}  // namespace qel::ignore
