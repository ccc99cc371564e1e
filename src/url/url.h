// URLs as the WHATWG URL Standard defines them: parsing with an optional
// base, the standard serialisation, the API getters and origins.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace url {

// A host: a domain (ASCII after IDNA), an IPv4 address, an IPv6 address
// (eight 16-bit pieces), an opaque host (non-special schemes) or the empty host.
struct Domain {
  std::string name;
  bool operator==(const Domain&) const = default;
};
struct IPv4 {
  uint32_t address = 0;
  bool operator==(const IPv4&) const = default;
};
struct IPv6 {
  std::array<uint16_t, 8> pieces{};
  bool operator==(const IPv6&) const = default;
};
struct OpaqueHost {
  std::string name;
  bool operator==(const OpaqueHost&) const = default;
};
struct EmptyHost {
  bool operator==(const EmptyHost&) const = default;
};
using Host = std::variant<Domain, IPv4, IPv6, OpaqueHost, EmptyHost>;

// The host serialiser: IPv6 in brackets with the longest zero run compressed.
std::string serialize_host(const Host& host);

class Origin;

class Url {
 public:
  // The basic URL parser without state override. None on failure.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
  static std::optional<Url> parse(std::string_view input, std::string_view base);

  // Components as the Standard stores them.
  const std::string& scheme() const { return scheme_; }  // without ":"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  const std::optional<Host>& host() const { return host_; }
  std::optional<uint16_t> port() const { return port_; }  // none for the default port
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  const std::vector<std::string>& path_segments() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  bool is_special() const;

  // The URL serialiser; exclude_fragment drops "#…".
  std::string serialize(bool exclude_fragment = false) const;
  std::string href() const { return serialize(); }
  // The URL path serialiser: the opaque path, or "/" + segments joined by "/".
  std::string path() const;

  // The URL API getters (href, origin, protocol, … hash).
  std::string protocol() const;  // scheme + ":"
  std::string host_getter() const;
  std::string hostname() const;
  std::string port_getter() const;
  std::string pathname() const { return path(); }
  std::string search() const;  // "" or "?" + query (empty query gives "")
  std::string hash() const;    // "" or "#" + fragment (empty fragment gives "")

  Origin origin() const;

  // Equal when serialisations are equal (fragments included).
  bool operator==(const Url& other) const { return href() == other.href(); }

 private:
  friend class Parser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<uint16_t> port_;
  std::vector<std::string> path_;
  std::optional<std::string> opaque_path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// An origin: the tuple (scheme, host, port) or an opaque origin. Opaque
// origins are equal only to copies of themselves, never to a tuple origin or to
// an opaque origin obtained another time.
class Origin {
 public:
  static Origin opaque();
  static Origin tuple(std::string scheme, Host host, std::optional<uint16_t> port);

  bool is_opaque() const { return !tuple_.has_value(); }
  const std::string& scheme() const;  // tuple origins only
  const Host& host() const;           // tuple origins only
  std::optional<uint16_t> port() const;

  // "null" for an opaque origin; scheme "://" host [":" port] otherwise.
  std::string serialize() const;

  bool operator==(const Origin& other) const;

 private:
  struct Tuple {
    std::string scheme;
    Host host;
    std::optional<uint16_t> port;
    bool operator==(const Tuple&) const = default;
  };
  std::optional<Tuple> tuple_;
  uint64_t opaque_id_ = 0;
};

// The default port of a special scheme, if it has one.
std::optional<uint16_t> default_port(std::string_view scheme);

// application/x-www-form-urlencoded parsing: name-value pairs in order.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);

}  // namespace url
