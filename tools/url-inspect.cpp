// url-inspect: parses one URL per input line and prints its components as
// one compact JSON object per line.
//
// Input lines: the URL, optionally followed by a TAB and a base URL (split
// at the first TAB only). Output keys, in order: href, origin, protocol,
// username, password, host, hostname, port, pathname, search, hash; or
// {"failure":true} when the URL or its base does not parse.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when ill-formed.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t needed;
  unsigned char lower = 0x80, upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2;
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 3;
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= needed; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lower || b > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

// Appends `s` as a JSON string. Ill-formed UTF-8 bytes become U+FFFD so
// the output is always valid JSON.
void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the pending run of bytes copied as they are
  size_t i = 0;
  auto flush = [&](size_t end) { out.append(s.data() + run, end - run); };
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const size_t len = utf8_sequence_length(s, i);
      if (len != 0) {
        i += len;
        continue;
      }
      flush(i);
      out.append("\xEF\xBF\xBD");
      run = ++i;
      continue;
    }
    flush(i);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      default: {
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(escaped, 6);
      }
    }
    run = ++i;
  }
  flush(i);
  out.push_back('"');
}

void append_member(std::string& out, std::string_view key, std::string_view value, bool first) {
  if (!first) out.push_back(',');
  out.push_back('"');
  out.append(key);
  out.append("\":");
  append_json_string(out, value);
}

void append_url(std::string& out, const url::Url& u) {
  out.push_back('{');
  append_member(out, "href", u.href(), true);
  append_member(out, "origin", u.origin().serialize(), false);
  append_member(out, "protocol", u.protocol(), false);
  append_member(out, "username", u.username(), false);
  append_member(out, "password", u.password(), false);
  append_member(out, "host", u.host_getter(), false);
  append_member(out, "hostname", u.hostname(), false);
  append_member(out, "port", u.port_getter(), false);
  append_member(out, "pathname", u.pathname(), false);
  append_member(out, "search", u.search(), false);
  append_member(out, "hash", u.hash(), false);
  out.append("}\n");
}

class Inspector {
 public:
  void line(std::string_view line) {
    const size_t tab = line.find('\t');
    std::optional<url::Url> parsed;
    if (tab == std::string_view::npos) {
      parsed = url::Url::parse(line);
    } else if (const url::Url* base = base_for(line.substr(tab + 1))) {
      parsed = url::Url::parse(line.substr(0, tab), base);
    }
    if (parsed) {
      append_url(out_, *parsed);
    } else {
      out_.append("{\"failure\":true}\n");
    }
    if (out_.size() >= kFlushSize) flush();
  }

  void flush() {
    if (!out_.empty()) std::fwrite(out_.data(), 1, out_.size(), stdout);
    out_.clear();
  }

 private:
  static constexpr size_t kFlushSize = 1 << 16;

  // Consecutive lines often share their base: parse it once.
  const url::Url* base_for(std::string_view text) {
    if (!has_base_ || text != base_text_) {
      base_text_.assign(text);
      base_ = url::Url::parse(text);
      has_base_ = true;
    }
    return base_ ? &*base_ : nullptr;
  }

  std::string out_;
  std::string base_text_;
  std::optional<url::Url> base_;
  bool has_base_ = false;
};

}  // namespace

int main() {
  Inspector inspector;
  std::vector<char> chunk(1 << 16);
  std::string pending;  // a line split across two reads
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), stdin)) > 0) {
    std::string_view data(chunk.data(), got);
    size_t start = 0;
    for (size_t nl; (nl = data.find('\n', start)) != std::string_view::npos; start = nl + 1) {
      if (pending.empty()) {
        inspector.line(data.substr(start, nl - start));
      } else {
        pending.append(data.substr(start, nl - start));
        inspector.line(pending);
        pending.clear();
      }
    }
    pending.append(data.substr(start));
  }
  if (!pending.empty()) inspector.line(pending);
  inspector.flush();
  std::fflush(stdout);
  return std::ferror(stdout) ? 1 : 0;
}
