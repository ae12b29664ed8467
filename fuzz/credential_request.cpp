// The request git writes to a credential helper. Beyond not crashing: keys and values come
// out trimmed and single-line, and the result does not depend on how the input arrives in
// pieces (the first byte chooses the piece size).
#include "cmd/credential_request.hpp"
#include "support.hpp"

namespace {

// Hands out the text at most `piece` bytes per read, as a pipe may.
class PieceInput final : public qel::platform::InputStream {
 public:
  PieceInput(std::string_view text, size_t piece) : text_(text), piece_(piece) {}
  size_t read(char* buffer, size_t size) override {
    const size_t n = std::min({size, piece_, text_.size() - pos_});
    std::copy_n(text_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }

 private:
  std::string_view text_;
  size_t piece_;
  size_t pos_ = 0;
};

bool trimmedLine(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  if (s.find('\n') != std::string::npos) return false;
  return s.empty() || (std::string_view(ws).find(s.front()) == std::string_view::npos &&
                       std::string_view(ws).find(s.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 16;
  const std::string text(fuzz::asText(data + 1, size - 1));

  platform::StringInput whole(text);
  const auto request = cmd::readCredentialRequest(whole);
  PieceInput pieces(text, piece);
  fuzz::check(cmd::readCredentialRequest(pieces) == request, "the same request whatever the read size");

  for (const auto& [key, value] : request) {
    fuzz::check(trimmedLine(key) && trimmedLine(value), "keys and values trimmed, one line each", key);
  }
  return 0;
}
