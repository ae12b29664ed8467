// A small command tree shaped like the tool's (unparsed root and flows, parsed login,
// nested plugin commands with aliases and argument checks) whose handlers record calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/command.hpp"

namespace qel::cli::testing {

struct TestTree {
  std::unique_ptr<CommandNode> root = std::make_unique<CommandNode>("qel", "A tool that interacts with Git");
  std::vector<std::string> calls;  // "pre qel commit [-m x]", "run ...", "post ..."
  std::shared_ptr<platform::BufferStream> out = std::make_shared<platform::BufferStream>();
  std::shared_ptr<platform::BufferStream> err = std::make_shared<platform::BufferStream>();
  Streams streams{nullptr, out, err};

  Handler recorder(const std::string& what) {
    return [this, what](Context& ctx) -> base::Status {
      calls.push_back(fmt::format("{} {} [{}]", what, ctx.command.path(), fmt::join(ctx.args, " ")));
      return base::ok();
    };
  }

  Handler failing(const std::string& message) {
    return [this, message](Context& ctx) -> base::Status {
      calls.push_back(fmt::format("fail {}", ctx.command.path()));
      return base::fail(message);
    };
  }

  CommandNode& unparsed(CommandNode& parent, const std::string& name, const std::string& shortText) {
    CommandNode& c = parent.addCommand(name, shortText);
    c.Unparsed = true;
    c.Run = recorder("run");
    return c;
  }

  TestTree() {
    root->Unparsed = true;
    root->Run = recorder("run");
    root->PreRun = recorder("pre");
    CommandNode& login = root->addCommand("login", "log in to a corvan server");
    login.flags().addString("host", 0, "", "Remote host address");
    login.flags().addString("username", 'u', "", "Remote username");
    login.flags().addString("password", 'p', "", "Remote password");
    login.Run = [this](Context& ctx) -> base::Status {
      const FlagSet& f = ctx.command.flags();
      calls.push_back(fmt::format("login host={} user={} password={} [{}]", f.getString("host"),
                                  f.getString("username"), f.getString("password"), fmt::join(ctx.args, " ")));
      return base::ok();
    };
    unparsed(*root, "clone", "Fetch changes to the repository");
    unparsed(*root, "push", "Push changes to remote repository").PostRun = recorder("post");
    unparsed(*root, "commit", "Record changes to the repository").PostRun = recorder("post");

    CommandNode& plugin = root->addCommand("plugin", "manage plugins");
    plugin.Aliases = {"plugins"};
    CommandNode& install = plugin.addCommand("install", "install plugin");
    install.Aliases = {"i", "get-plugin"};
    install.Args = ExactArgs(1);
    install.flags().addString("name", 0, "", "plugin name");
    install.Run = recorder("run");
    CommandNode& enable = plugin.addCommand("enable", "enable plugin for current repository");
    enable.Args = MinimumNArgs(1);
    enable.Run = recorder("run");
    CommandNode& config = plugin.addCommand("config");
    CommandNode& set = config.addCommand("set", "set plugin settings");
    set.Run = recorder("run");
    CommandNode& list = config.addCommand("list PLUGIN_NAME", "list plugin settings");
    list.Args = ExactArgs(1);
    list.Run = recorder("run");
  }

  CommandNode& find(const std::vector<std::string>& path) {
    CommandNode* c = root.get();
    for (const auto& word : path) c = c->findCommand(word);
    return *c;
  }
};

}  // namespace qel::cli::testing
