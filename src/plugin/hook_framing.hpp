// The framing writer between a hook's output and the terminal: a header line before the
// first output, and a marker in front of every piece read from the hook.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "process/option.hpp"
#include "plugin/types.hpp"

namespace qel::plugin {

// "--->" and a blank.
inline constexpr std::string_view kPiecePrefix = "---> ";

class hookFraming final : public platform::OutputStream, public process::Replacer {
 public:
  hookFraming(std::string pluginName, HookMethod method);

  // A framing writer of this plugin and hook whose destination is w; its header is still
  // to be written.
  process::OutputStreamPtr Wrap(process::OutputStreamPtr w) const override;
  // Writes the header once, then the piece behind its prefix in one write.
  void write(std::string_view piece) override;

 private:
  std::string pluginName_;
  HookMethod method_;
  process::OutputStreamPtr w_;
  bool printedHeader_ = false;
  std::function<std::string(std::string_view)> replaceFunc_;
};

std::shared_ptr<hookFraming> newHookFraming(std::string pluginName, HookMethod method);

}  // namespace qel::plugin
