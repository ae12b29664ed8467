/*
 * Puts a header and markers around a hook's output before passing it on. An object fresh from the
 * constructor has no destination and drops what it is given; Wrap makes the one that writes, and
 * that one tracks its own header.
 */
#include "plugin/hook_framing.hpp"

#include <fmt/format.h>

#include "log/display.hpp"

namespace qel::plugin {

hookFraming::hookFraming(std::string pluginName, HookMethod method)
    : pluginName_(std::move(pluginName)), method_(std::move(method)) {
  replaceFunc_ = [](std::string_view piece) {
    std::string framed(kPiecePrefix);
    framed.append(piece);
    return framed;
  };
}

process::OutputStreamPtr hookFraming::Wrap(process::OutputStreamPtr w) const {
  auto framing = std::make_shared<hookFraming>(pluginName_, method_);
  framing->w_ = std::move(w);
  return framing;
}

void hookFraming::write(std::string_view piece) {
  if (!w_) return;
  if (!printedHeader_) {
    w_->write(fmt::format("=======> execute hook {}.{} <=======\n", log::quoteControls(pluginName_), method_));
    printedHeader_ = true;
  }
  if (piece.empty()) return;
  // The prefix goes on once per piece, not per line: "a\nb\n" comes out as "---> a\nb\n".
  w_->write(replaceFunc_(piece));
}

std::shared_ptr<hookFraming> newHookFraming(std::string pluginName, HookMethod method) {
  return std::make_shared<hookFraming>(std::move(pluginName), std::move(method));
}

}  // namespace qel::plugin
