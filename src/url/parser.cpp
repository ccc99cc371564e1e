// The basic URL parser (without state override): a state machine over the
// input's bytes. Every code point the states look at is ASCII, and the
// input is valid UTF-8, so percent-encoding byte by byte is the same as
// UTF-8 percent-encoding code point by code point.
#include <algorithm>
#include <cstddef>

#include "url/encoding.h"
#include "url/host.h"
#include "url/url.h"

namespace url {

namespace {

using detail::append_encoded;
using detail::is_ascii_alpha;
using detail::is_ascii_alphanumeric;
using detail::is_ascii_digit;

constexpr int kEof = -1;

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// A Windows drive letter: an ASCII alpha followed by ":" or "|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// A string starts with a Windows drive letter when its first two code
// points are one and the third, if any, is "/", "\", "?" or "#".
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (detail::to_ascii_lower(a[i]) != b[i]) return false;
  }
  return true;
}

// "." or "%2e", ASCII case-insensitive.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// "..", ".%2e", "%2e." or "%2e%2e", ASCII case-insensitive.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

class Parser {
 public:
  static std::optional<Url> parse(std::string_view input, const Url* base);

 private:
  // Shorten a URL's path: keep a lone normalized drive letter of file URLs.
  static void shorten_path(Url& url) {
    if (url.scheme_ == "file" && url.path_.size() == 1 &&
        is_normalized_windows_drive_letter(url.path_[0])) {
      return;
    }
    if (!url.path_.empty()) url.path_.pop_back();
  }
};

std::optional<Url> Parser::parse(std::string_view raw_input, const Url* base) {
  // The input is a string of scalar values: ill-formed UTF-8 becomes U+FFFD.
  std::string storage;
  std::string_view in = raw_input;
  if (!detail::is_valid_utf8(in)) {
    storage = detail::utf8_replace_invalid(in);
    in = storage;
  }
  // Remove any leading and trailing C0 control or space.
  while (!in.empty() && is_c0_control_or_space(in.front())) in.remove_prefix(1);
  while (!in.empty() && is_c0_control_or_space(in.back())) in.remove_suffix(1);
  // Remove all ASCII tab or newline.
  if (std::any_of(in.begin(), in.end(), [](char c) { return is_tab_or_newline(c); })) {
    std::string cleaned;
    cleaned.reserve(in.size());
    for (char c : in) {
      if (!is_tab_or_newline(c)) cleaned.push_back(c);
    }
    storage = std::move(cleaned);
    in = storage;
  }

  Url url;
  bool special = false;
  auto set_scheme = [&](std::string scheme) {
    special = is_special_scheme(scheme);
    url.scheme_ = std::move(scheme);
  };

  State state = State::kSchemeStart;
  std::string buffer;  // scheme and path segments, as they are built
  // The authority, host, port and file host states read their buffer
  // straight from the input: it is in[start, pointer).
  ptrdiff_t start = 0;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;

  const auto n = static_cast<ptrdiff_t>(in.size());
  auto remaining_starts_with = [&](ptrdiff_t p, char ch) { return p + 1 < n && in[p + 1] == ch; };
  auto buffer_view = [&](ptrdiff_t p) {
    return in.substr(static_cast<size_t>(start), static_cast<size_t>(p - start));
  };

  for (ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(in[p]) : kEof;
    switch (state) {
      case State::kSchemeStart:
        // 1. ASCII alpha: append it, lower-cased, and go to the scheme state.
        // 2. Otherwise go to the no scheme state and decrease pointer by 1.
        if (is_ascii_alpha(c)) {
          buffer.push_back(detail::to_ascii_lower(static_cast<char>(c)));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(detail::to_ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          set_scheme(std::move(buffer));
          buffer.clear();
          if (url.scheme_ == "file") {
            state = State::kFile;
          } else if (special && base != nullptr && base->scheme_ == url.scheme_) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            // An opaque path: mailto:, data:, about:blank and the like.
            url.opaque_path_.emplace();
            state = State::kOpaquePath;
          }
        } else {
          // Not a scheme after all: start over from the first code point.
          buffer.clear();
          state = State::kNoScheme;
          p = -1;
        }
        break;

      case State::kNoScheme:
        // 1. No base, or a base with an opaque path and c not "#": failure.
        if (base == nullptr || (base->opaque_path_ && c != '#')) return std::nullopt;
        if (base->opaque_path_ && c == '#') {
          // 2. A fragment-only reference against an opaque-path base.
          set_scheme(base->scheme_);
          url.opaque_path_ = base->opaque_path_;
          url.query_ = base->query_;
          url.fragment_.emplace();
          state = State::kFragment;
        } else if (base->scheme_ != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
          start = p + 1;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        // 2. Set url's scheme to base's scheme.
        set_scheme(base->scheme_);
        if (c == '/' || (special && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          // 5.1. Everything up to the query comes from base.
          url.username_ = base->username_;
          url.password_ = base->password_;
          url.host_ = base->host_;
          url.port_ = base->port_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment_.emplace();
            state = State::kFragment;
          } else if (c != kEof) {
            url.query_.reset();
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
          start = p + 1;
        } else {
          url.username_ = base->username_;
          url.password_ = base->password_;
          url.host_ = base->host_;
          url.port_ = base->port_;
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with(p, '/')) {
          ++p;
        } else {
          --p;
        }
        state = State::kSpecialAuthorityIgnoreSlashes;
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        // Any number of "/" and "\" are skipped.
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
          start = p + 1;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // 1.1. A second "@" belongs to the userinfo, encoded.
          if (at_sign_seen) {
            (password_token_seen ? url.password_ : url.username_).append("%40");
          }
          at_sign_seen = true;
          // 1.3. The first ":" separates the username from the password.
          for (char ch : buffer_view(p)) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password_ : url.username_,
                           static_cast<unsigned char>(ch), detail::kUserinfoSet);
          }
          start = p + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // 2.1. Credentials without a host: failure.
          if (at_sign_seen && p == start) return std::nullopt;
          // 2.2. Go back to the start of the buffer and parse it as the host.
          p = start - 1;
          state = State::kHost;
        }
        break;

      case State::kHost:
        if (c == ':' && !inside_brackets) {
          // 2. The host before a port.
          if (p == start) return std::nullopt;
          auto host = detail::parse_host(buffer_view(p), !special);
          if (!host) return std::nullopt;
          url.host_ = std::move(*host);
          state = State::kPort;
          start = p + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // 3. The host ends the authority.
          const std::string_view host_input = buffer_view(p);
          --p;
          if (special && host_input.empty()) return std::nullopt;
          auto host = detail::parse_host(host_input, !special);
          if (!host) return std::nullopt;
          url.host_ = std::move(*host);
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
        }
        break;

      case State::kPort:
        if (is_ascii_digit(c)) {
          // Kept in the input; read when the port ends.
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          const std::string_view digits = buffer_view(p);
          if (!digits.empty()) {
            uint32_t port = 0;
            for (char d : digits) {
              port = port * 10 + static_cast<uint32_t>(d - '0');
              // 2.1.2. Past 2^16 − 1 it is out of range; more digits cannot
              // bring it back.
              if (port > 0xFFFF) return std::nullopt;
            }
            // 2.1.3. The scheme's default port is not stored.
            if (default_port(url.scheme_) == port) {
              url.port_.reset();
            } else {
              url.port_ = static_cast<uint16_t>(port);
            }
          }
          state = State::kPathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::kFile:
        set_scheme("file");
        url.host_ = EmptyHost{};
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base != nullptr && base->scheme_ == "file") {
          url.host_ = base->host_;
          url.path_ = base->path_;
          url.query_ = base->query_;
          if (c == '?') {
            url.query_.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment_.emplace();
            state = State::kFragment;
          } else if (c != kEof) {
            url.query_.reset();
            // A drive letter replaces the base's path instead of joining it.
            if (!starts_with_windows_drive_letter(in.substr(static_cast<size_t>(p)))) {
              shorten_path(url);
            } else {
              url.path_.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
          start = p + 1;
        } else {
          if (base != nullptr && base->scheme_ == "file") {
            url.host_ = base->host_;
            // Keep the base's drive letter unless the input has its own.
            if (!starts_with_windows_drive_letter(in.substr(static_cast<size_t>(p))) &&
                !base->path_.empty() && is_normalized_windows_drive_letter(base->path_[0])) {
              url.path_.push_back(base->path_[0]);
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          const std::string_view host_input = buffer_view(p);
          --p;
          if (is_windows_drive_letter(host_input)) {
            // The drive-letter quirk: "file://C|/" is a path, not a host;
            // the buffer carries over into the path state.
            buffer.assign(host_input);
            state = State::kPath;
          } else if (host_input.empty()) {
            url.host_ = EmptyHost{};
            state = State::kPathStart;
          } else {
            auto host = detail::parse_host(host_input, false);
            if (!host) return std::nullopt;
            if (const auto* domain = std::get_if<Domain>(&*host);
                domain != nullptr && domain->name == "localhost") {
              host = EmptyHost{};
            }
            url.host_ = std::move(*host);
            state = State::kPathStart;
          }
        }
        break;

      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query_.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment_.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot_segment(buffer)) {
            // 1.2. ".." removes the last segment; at the end it leaves an
            // empty one so the path keeps its trailing slash.
            shorten_path(url);
            if (!slash) url.path_.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url.path_.emplace_back();
          } else {
            // 1.4.1. The drive-letter quirk: "C|" becomes "C:".
            if (url.scheme_ == "file" && url.path_.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url.path_.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url.query_.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment_.emplace();
            state = State::kFragment;
          }
        } else {
          append_encoded(buffer, static_cast<unsigned char>(c), detail::kPathSet);
        }
        break;

      case State::kOpaquePath:
        if (c == '?') {
          url.query_.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment_.emplace();
          state = State::kFragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded so that
          // the serialisation does not end the path in a space.
          if (remaining_starts_with(p, '?') || remaining_starts_with(p, '#')) {
            url.opaque_path_->append("%20");
          } else {
            url.opaque_path_->push_back(' ');
          }
        } else if (c != kEof) {
          append_encoded(*url.opaque_path_, static_cast<unsigned char>(c), detail::kC0ControlSet);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url.fragment_.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          append_encoded(*url.query_, static_cast<unsigned char>(c),
                         special ? detail::kSpecialQuerySet : detail::kQuerySet);
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          append_encoded(*url.fragment_, static_cast<unsigned char>(c), detail::kFragmentSet);
        }
        break;
    }
    if (p >= n) break;
  }
  return url;
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  return Parser::parse(input, base);
}

std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
  const auto parsed_base = Parser::parse(base, nullptr);
  if (!parsed_base) return std::nullopt;
  return Parser::parse(input, &*parsed_base);
}

bool Url::is_special() const {
  return is_special_scheme(scheme_);
}

}  // namespace url
