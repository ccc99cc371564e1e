// The command bridge between local pages and native commands: one call record
// per invocation and a reply that may be completed later, from any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace webview {

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  std::optional<std::string> page_url;  // none when it could not be read
};

// Completes the page's promise once. Thread-safe; later completions are ignored.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(nlohmann::ordered_json value) = 0;  // keys keep their order
  virtual void reject(std::string message) = 0;
};
using ReplyPtr = std::shared_ptr<Reply>;

enum class ArgType { string, boolean, number, object, array };

struct ArgSpec {
  std::string name;
  ArgType type = ArgType::string;
  bool required = true;  // optional arguments may be absent or null
};

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  std::function<void(const CommandCall&, ReplyPtr)> run;
};

// Checks arguments against each command's spec before the command runs.
class CommandRouter {
 public:
  void add(CommandSpec spec);
  // Unknown commands and bad arguments are rejected with a clear text.
  void dispatch(const CommandCall& call, ReplyPtr reply) const;
  bool has(const std::string& name) const { return commands_.contains(name); }
  // The registered commands: the one list of what the pages may call.
  std::vector<std::string> names() const;
  // A command's declared arguments; none for an unknown command.
  const std::vector<ArgSpec>* args(std::string_view name) const;

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

}  // namespace webview
