// The URL serialiser, the API getters, origins and default ports.
#include "url/url.h"

#include <atomic>
#include <charconv>

namespace url {

namespace {

// A uint16_t has at most five decimal digits (65535), so the eight-byte buffer always holds the
// result and the error code goes unread; the port is written as ":" plus its digits.
void append_port(std::string& out, uint16_t port) {
  char buf[8];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, port);
  (void)ec;
  out.push_back(':');
  out.append(buf, end);
}

}  // namespace

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Each segment adds one "/" plus its length, so the reserve is exact: segments {"a", ""} give
// "/a/", four bytes; no segments give "".
std::string Url::path() const {
  if (opaque_path_) return *opaque_path_;
  size_t size = 0;
  for (const auto& segment : path_) size += segment.size() + 1;
  std::string out;
  out.reserve(size);
  for (const auto& segment : path_) {
    out.push_back('/');
    out.append(segment);
  }
  return out;
}

std::string Url::serialize(bool exclude_fragment) const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + 64);
  // 1. scheme ":".
  out.append(scheme_);
  out.push_back(':');
  // 2. "//" [credentials "@"] host [":" port].
  if (host_) {
    out.append("//");
    // A password alone still writes credentials: an empty username with password "p" gives
    // "//:p@host".
    if (!username_.empty() || !password_.empty()) {
      out.append(username_);
      if (!password_.empty()) {
        out.push_back(':');
        out.append(password_);
      }
      out.push_back('@');
    }
    out.append(serialize_host(*host_));
    if (port_) append_port(out, *port_);
  }
  // 3. Without a host, a path starting with an empty segment would read as
  //    an authority ("//"): "/." keeps it a path.
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0].empty()) out.append("/.");
  // 4. The path.
  if (opaque_path_) {
    out.append(*opaque_path_);
  } else {
    for (const auto& segment : path_) {
      out.push_back('/');
      out.append(segment);
    }
  }
  // 5-6. Query and fragment.
  if (query_) {
    out.push_back('?');
    out.append(*query_);
  }
  if (!exclude_fragment && fragment_) {
    out.push_back('#');
    out.append(*fragment_);
  }
  return out;
}

std::string Url::protocol() const {
  return scheme_ + ":";
}

std::string Url::host_getter() const {
  if (!host_) return {};
  std::string out = serialize_host(*host_);
  if (port_) append_port(out, *port_);
  return out;
}

std::string Url::hostname() const {
  return host_ ? serialize_host(*host_) : std::string();
}

std::string Url::port_getter() const {
  return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::search() const {
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

Origin Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin is that of the URL in its path, when that is an
    // http(s) URL; any other blob URL has an opaque origin.
    const auto inner = Url::parse(path());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return Origin::opaque();
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
      scheme_ == "wss") {
    // An absent host is taken as the empty host.
    return Origin::tuple(scheme_, host_.value_or(EmptyHost{}), port_);
  }
  // "file" and every non-special scheme: a new opaque origin.
  return Origin::opaque();
}

Origin Origin::opaque() {
  // Ids start at 1 and each call takes the next one, so two calls never share an id; relaxed
  // ordering suffices because only distinct values matter.
  static std::atomic<uint64_t> next_id{1};
  Origin origin;
  origin.opaque_id_ = next_id.fetch_add(1, std::memory_order_relaxed);
  return origin;
}

Origin Origin::tuple(std::string scheme, Host host, std::optional<uint16_t> port) {
  Origin origin;
  origin.tuple_ = Tuple{std::move(scheme), std::move(host), port};
  return origin;
}

const std::string& Origin::scheme() const {
  // Function-local statics let an opaque origin return a reference that stays valid.
  static const std::string kNone;
  return tuple_ ? tuple_->scheme : kNone;
}

const Host& Origin::host() const {
  static const Host kNone = EmptyHost{};
  return tuple_ ? tuple_->host : kNone;
}

std::optional<uint16_t> Origin::port() const {
  return tuple_ ? tuple_->port : std::nullopt;
}

std::string Origin::serialize() const {
  if (!tuple_) return "null";
  std::string out = tuple_->scheme;
  out.append("://");
  out.append(serialize_host(tuple_->host));
  if (tuple_->port) append_port(out, *tuple_->port);
  return out;
}

bool Origin::operator==(const Origin& other) const {
  // Tuples compare scheme, host variant and port; opaque origins match only when their ids match,
  // that is for copies of one another.
  if (tuple_ && other.tuple_) return *tuple_ == *other.tuple_;
  if (!tuple_ && !other.tuple_) return opaque_id_ == other.opaque_id_;
  return false;
}

}  // namespace url
