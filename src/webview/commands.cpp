/*
 * Keeps the table of named commands and routes each page call through it. dispatch logs the call,
 * finds the command by name, checks the JSON arguments against the command's declared ArgSpecs,
 * and only then hands the call and its reply to the handler. Every failure before the handler, and
 * any exception the handler throws, ends in one reply->reject with a text for the page. names and
 * args let other code read the table.
 */
#include "webview/commands.h"

#include "logging/debug_log.h"

#include <exception>
#include <string_view>

namespace webview {
namespace {

// Maps each ArgType to nlohmann's matching type test; is_number accepts integer, unsigned and
// floating values alike.
bool has_type(const nlohmann::json& value, ArgType type) {
  switch (type) {
    case ArgType::string:
      return value.is_string();
    case ArgType::boolean:
      return value.is_boolean();
    case ArgType::number:
      return value.is_number();
    case ArgType::object:
      return value.is_object();
    case ArgType::array:
      return value.is_array();
  }
  // Reached only for a value outside the enum, which then never matches.
  return false;
}

std::string_view expected_text(ArgType type) {
  switch (type) {
    case ArgType::string:
      return "chaîne attendue";
    case ArgType::boolean:
      return "booléen attendu";
    case ArgType::number:
      return "nombre attendu";
    case ArgType::object:
      return "objet attendu";
    case ArgType::array:
      return "tableau attendu";
  }
  return "type inconnu";
}

// The first problem with the call's arguments, if any.
std::optional<std::string> check_arguments(const CommandSpec& spec, const nlohmann::json& args) {
  // Arguments are looked up by key, so an array or scalar is refused here, even for a command that
  // declares no arguments.
  if (!args.is_object()) return "Arguments invalides (objet attendu).";
  // Checked in the spec's declared order, and the first problem wins: if one argument is missing
  // and a later one has the wrong type, only the missing one is reported.
  for (const ArgSpec& arg : spec.args) {
    const auto it = args.find(arg.name);
    // null counts as absent: JavaScript callers pass undefined/null alike.
    const bool absent = it == args.end() || it->is_null();
    if (absent) {
      // An absent optional argument is skipped with no type check.
      if (arg.required) return "Argument manquant : " + arg.name + ".";
      continue;
    }
    // Keys that the spec does not list are never inspected, so they reach the handler unchecked.
    if (!has_type(*it, arg.type)) {
      return "Argument invalide : " + arg.name + " (" + std::string(expected_text(arg.type)) + ").";
    }
  }
  return std::nullopt;
}

}  // namespace

// The name is copied before spec is moved from; adding a name a second time replaces the earlier
// spec.
void CommandRouter::add(CommandSpec spec) {
  std::string name = spec.name;
  commands_.insert_or_assign(std::move(name), std::move(spec));
}

void CommandRouter::dispatch(const CommandCall& call, ReplyPtr reply) const {
  logging::message("command " + call.name + " from " + call.window_label + " (" +
                   call.page_url.value_or("no page") + ")");
  const auto it = commands_.find(call.name);
  if (it == commands_.end()) {
    reply->reject("Commande inconnue : " + call.name + ".");
    return;
  }
  const CommandSpec& spec = it->second;
  if (auto problem = check_arguments(spec, call.args)) {
    reply->reject(std::move(*problem));
    return;
  }
  // A registered spec without a handler is answered as if its name were unknown.
  if (!spec.run) {
    reply->reject("Commande inconnue : " + call.name + ".");
    return;
  }
  // A command that throws must not take the GUI thread down with it.
  try {
    // From here the handler owns the reply and may complete it later; it gets the shared pointer
    // so that it can keep the reply alive.
    spec.run(call, reply);
  } catch (const std::exception&) {
    reply->reject("La commande a échoué.");
  } catch (...) {
    reply->reject("La commande a échoué.");
  }
}

// The names come out sorted, because commands_ is an ordered map.
std::vector<std::string> CommandRouter::names() const {
  std::vector<std::string> names;
  names.reserve(commands_.size());
  for (const auto& [name, spec] : commands_) names.push_back(name);
  return names;
}

const std::vector<ArgSpec>* CommandRouter::args(std::string_view name) const {
  // The transparent comparator lets a string_view be looked up without building a std::string.
  const auto it = commands_.find(name);
  // Points into the table rather than copying, so a later add for the same name changes what it
  // points to.
  return it == commands_.end() ? nullptr : &it->second.args;
}

}  // namespace webview
