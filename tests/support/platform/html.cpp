/*
 * Builds HTML strings: text() escapes content, element() wraps markup in a tag with escaped
 * attribute values, link() builds an anchor, and Html assembles a full document from a title, head
 * scripts and body markup.
 */
#include "html.h"

#include "text/html.h"

namespace test_platform {

std::string text(std::string_view content) {
  return ::text::escape_html(content);
}

std::string element(std::string_view tag, const Attributes& attributes, std::string_view inner) {
  std::string out = "<" + std::string(tag);
  // Only attribute values are escaped; names and inner are inserted as given.
  for (const auto& [name, value] : attributes) out += " " + name + "=\"" + text(value) + "\"";
  out += ">";
  out += inner;
  out += "</" + std::string(tag) + ">";
  return out;
}

std::string link(std::string_view id, std::string_view href, std::string_view label,
                 std::string_view target) {
  Attributes attributes{{"id", std::string(id)}, {"href", std::string(href)}};
  if (!target.empty()) attributes.emplace_back("target", std::string(target));
  // The label is escaped here; id, href and target are escaped by element().
  return element("a", attributes, text(label));
}

Html::Html(std::string title) : title_(std::move(title)) {}

Html& Html::head_script(std::string code) {
  scripts_.push_back(std::move(code));
  return *this;
}

Html& Html::body(std::string markup) {
  body_ += markup;
  return *this;
}

std::string Html::str() const {
  std::string out = "<!doctype html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Scripts are emitted in the order added, after the title.
  out += element("title", {}, text(title_)) + "\n";
  // A script's text ends at the first "</script"; ours never contain one.
  for (const std::string& script : scripts_) out += "<script>" + script + "</script>\n";
  out += "</head>\n<body>\n" + body_ + "\n</body>\n</html>\n";
  return out;
}

}  // namespace test_platform
