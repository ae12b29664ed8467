// Repository URLs as remotes and plugin sources give them. Beyond not crashing: the reader
// gives exactly the parts the URL expression gives, and a URL that parses with a password
// never shows that password in any message made from it.
#include "git/url.hpp"
#include "support.hpp"
#include "support/url_reference.hpp"

namespace {

std::shared_ptr<qel::platform::BufferStream> logLines;

// The password in its place between "user:" and "@"; masking replaces exactly that span.
void checkMasked(std::string_view message, const qel::git::Url& url, const char* where) {
  const std::string shown = ":" + url.Password + "@";
  qel::fuzz::check(message.find(shown) == std::string_view::npos, where, message);
}

std::string withoutPiece(std::string text, const std::string& piece) {
  const size_t at = text.find(piece);
  if (at != std::string::npos) text.erase(at, piece.size());
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  logLines = qel::fuzz::captureLog(qel::log::Level::Debug);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  const std::string text(fuzz::asText(data, size));
  *logLines = platform::BufferStream();
  const testing::UrlReadingComparison comparison = testing::compareUrlReading(text);
  fuzz::check(comparison.difference.empty(), "the reader agrees with the expression", comparison.difference);
  auto url = git::ParseUrl(text);
  (void)git::extractSpaceID(text);
  (void)git::maskUrlText(text);
  if (!url) return 0;

  fuzz::check(url->Raw == text, "the whole text matched", url->Raw);
  fuzz::check(url->SpaceID.empty() || url->Parent.empty(), "space id and parent exclude each other");
  if (url->Password.empty() || url->Password == log::mask(url->Password)) return 0;

  fuzz::check(url->User.find_first_of(":@") == std::string::npos, "user free of ':' and '@'", url->User);
  // The path before the name is path text, shown through maskUrlText under that function's
  // own rule; any credentials it spells again are not this URL's password field.
  const std::string parent = "Parent:" + git::maskUrlText(url->Parent);
  checkMasked(withoutPiece(git::formatUrl(*url), parent), *url, "formatUrl masks the password");
  checkMasked(withoutPiece(fmt::format("{}", *url), parent), *url, "the formatter masks the password");
  checkMasked(git::maskUrlText(url->Raw), *url, "maskUrlText masks the password");
  checkMasked(log::maskUrlPassword(text), *url, "maskUrlPassword masks the password");
  // The same URL spoiled so that it no longer parses: the error and the debug line about it.
  auto broken = git::ParseUrl(text + "\n");
  fuzz::check(!broken, "a trailing line feed does not parse");
  checkMasked(broken.error().message(), *url, "the parse error masks the password");
  checkMasked(logLines->data(), *url, "the debug log masks the password");
  return 0;
}
