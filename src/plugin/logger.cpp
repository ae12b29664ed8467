/*
 * Frames hook output for display in two steps: newPluginLogger yields an object holding only the
 * name and the hook, and Wrap derives from it a writer bound to one stream, which writes the
 * header ahead of its first piece.
 */
#include "plugin/logger.hpp"

#include <fmt/format.h>

#include "log/display.hpp"

namespace qel::plugin {

pluginLogger::pluginLogger(std::string pluginName, HookMethod method)
    : pluginName_(std::move(pluginName)), method_(std::move(method)) {
  replaceFunc_ = [](std::string_view piece) {
    std::string framed(kPiecePrefix);
    framed.append(piece);
    return framed;
  };
}

process::OutputStreamPtr pluginLogger::Wrap(process::OutputStreamPtr w) const {
  auto framing = std::make_shared<pluginLogger>(pluginName_, method_);
  framing->w_ = std::move(w);
  return framing;
}

void pluginLogger::write(std::string_view piece) {
  if (!w_) return;
  if (!printedHeader_) {
    w_->write(fmt::format("=======> execute hook {}.{} <=======\n", log::quoteControls(pluginName_), method_));
    printedHeader_ = true;
  }
  // An empty piece still brings out the header, but no bare prefix.
  if (piece.empty()) return;
  w_->write(replaceFunc_(piece));
}

std::shared_ptr<pluginLogger> newPluginLogger(std::string pluginName, HookMethod method) {
  return std::make_shared<pluginLogger>(std::move(pluginName), std::move(method));
}

}  // namespace qel::plugin
