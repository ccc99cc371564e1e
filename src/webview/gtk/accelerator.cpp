/*
 * Turns shortcut text such as CmdOrCtrl+Shift+H into a modifier prefix and a GTK key name, then
 * joins them into accelerator strings. parse splits off the key token and maps each modifier token
 * without regard to case. It keeps modifiers in the order they first appear, drops repeats, and
 * refuses any unknown token. key_name handles single characters, named keys and F1 to F24.
 * to_gtk_accelerator returns one string, and to_gtk_accelerators adds the same modifiers on each
 * key that equivalent_keys lists.
 */
#include "webview/gtk/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace webview::gtk {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative char values.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<std::string_view> modifier(std::string_view token) {
  // Several spellings share one prefix; every Cmd and Ctrl form maps to <Primary>.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kModifiers{{
      {"cmdorctrl", "<Primary>"},
      {"commandorcontrol", "<Primary>"},
      {"cmd", "<Primary>"},
      {"command", "<Primary>"},
      {"ctrl", "<Primary>"},
      {"control", "<Primary>"},
      {"shift", "<Shift>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
      {"super", "<Super>"},
      {"meta", "<Super>"},
  }};
  const std::string name = lower(token);
  for (const auto& [key, value] : kModifiers) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::optional<std::string> key_name(std::string_view token) {
  if (token.size() == 1) {
    const unsigned char c = token.front();
    // Letters are lowered, so CmdOrCtrl+H gives <Primary>h; Shift comes only from an explicit
    // Shift token.
    if (std::isalpha(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    if (std::isdigit(c)) return std::string(token);
    static constexpr std::array<std::pair<char, std::string_view>, 16> kPunctuation{{
        {',', "comma"},
        {'.', "period"},
        {'=', "equal"},
        {'-', "minus"},
        {'+', "plus"},
        {'/', "slash"},
        {'\\', "backslash"},
        {';', "semicolon"},
        {'\'', "apostrophe"},
        {'[', "bracketleft"},
        {']', "bracketright"},
        {'`', "grave"},
        {'*', "asterisk"},
        {'!', "exclam"},
        {'?', "question"},
        {' ', "space"},
    }};
    for (const auto& [ch, name] : kPunctuation) {
      if (token.front() == ch) return std::string(name);
    }
    // Any other single character is refused.
    return std::nullopt;
  }
  // Longer names are compared after lowering, so Enter, ENTER and enter all give Return.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kNamed{{
      {"plus", "plus"},
      {"minus", "minus"},
      {"space", "space"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"return", "Return"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
  }};
  const std::string name = lower(token);
  for (const auto& [key, value] : kNamed) {
    if (name == key) return std::string(value);
  }
  // Function keys F1…F24.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
  }
  return std::nullopt;
}

struct Parsed {
  std::string modifiers;  // "<Primary><Shift>"
  std::string key;        // GTK key name
};

std::optional<Parsed> parse(std::string_view accelerator) {
  if (accelerator.empty()) return std::nullopt;
  // "CmdOrCtrl++" names the plus key: split off the last token by hand.
  std::string_view key;
  std::string_view modifiers;
  // The last plus is the key itself, and the one before it is the separator: CmdOrCtrl++ gives
  // modifiers CmdOrCtrl and key +, and ++ alone gives a bare plus.
  if (accelerator.size() >= 2 && accelerator.ends_with("++")) {
    key = "+";
    modifiers = accelerator.substr(0, accelerator.size() - 2);
  } else if (accelerator == "+") {
    key = "+";
  } else if (const auto plus = accelerator.rfind('+'); plus == std::string_view::npos) {
    key = accelerator;
  } else {
    // Otherwise the key is the text after the last plus; a text ending in a single plus leaves an
    // empty key, which key_name refuses.
    key = accelerator.substr(plus + 1);
    modifiers = accelerator.substr(0, plus);
  }

  std::vector<std::string_view> prefixes;
  while (!modifiers.empty()) {
    const auto plus = modifiers.find('+');
    const std::string_view token = modifiers.substr(0, plus);
    const auto prefix = modifier(token);
    // An empty token, as in Ctrl++Shift+A, fails here because no modifier name is empty.
    if (!prefix) return std::nullopt;
    // Repeats are dropped, so Ctrl+Cmd+A yields <Primary> only once.
    if (std::ranges::find(prefixes, *prefix) == prefixes.end()) prefixes.push_back(*prefix);
    if (plus == std::string_view::npos) break;
    modifiers.remove_prefix(plus + 1);
    // For example, Ctrl++A leaves Ctrl+ as its modifiers and is refused here rather than read as
    // Ctrl+A.
    if (modifiers.empty()) return std::nullopt;  // trailing "+"
  }

  auto name = key_name(key);
  if (!name) return std::nullopt;
  Parsed parsed;
  // Modifiers keep the order in which they first appeared: Shift+Ctrl+A gives <Shift><Primary>a.
  for (const auto prefix : prefixes) parsed.modifiers += prefix;
  parsed.key = std::move(*name);
  return parsed;
}

// Keys that do the same as `key` for the user.
std::vector<std::string> equivalent_keys(const std::string& key) {
  // equal and plus each add the other and the keypad plus; a digit adds its keypad key, so 5 adds
  // KP_5.
  if (key == "equal") return {"plus", "KP_Add"};
  if (key == "plus") return {"equal", "KP_Add"};
  if (key == "minus") return {"KP_Subtract"};
  if (key.size() == 1 && std::isdigit(static_cast<unsigned char>(key.front())))
    return {"KP_" + key};
  return {};
}

}  // namespace

std::optional<std::string> to_gtk_accelerator(std::string_view accelerator) {
  const auto parsed = parse(accelerator);
  if (!parsed) return std::nullopt;
  return parsed->modifiers + parsed->key;
}

std::vector<std::string> to_gtk_accelerators(std::string_view accelerator) {
  const auto parsed = parse(accelerator);
  if (!parsed) return {};
  // The parsed key comes first, then each equivalent with the same modifiers: CmdOrCtrl+= gives
  // <Primary>equal, <Primary>plus and <Primary>KP_Add.
  std::vector<std::string> out{parsed->modifiers + parsed->key};
  for (const std::string& key : equivalent_keys(parsed->key))
    out.push_back(parsed->modifiers + key);
  return out;
}

}  // namespace webview::gtk
