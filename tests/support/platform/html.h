// A small HTML builder for the test platform's pages: elements with escaped
// attributes and text, inline scripts kept verbatim.
//
//   Html page("Mes séances");
//   page.head_script("window.__log = [];");
//   page.body(element("nav", {{"class", "zeva-app__menu-panel"}},
//                     element("a", {{"href", "/notara/profil/"}}, text("Profil"))));
//   std::string document = page.str();
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_platform {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Text content: &, <, > and quotes escaped.
std::string text(std::string_view content);

// <tag attr="value"…>inner</tag>; attribute values are escaped, `inner` is
// markup already (build it with text() and element()).
std::string element(std::string_view tag, const Attributes& attributes = {},
                    std::string_view inner = {});

// <a> with an id, an href and a text; `target` is added when not empty.
std::string link(std::string_view id, std::string_view href, std::string_view label,
                 std::string_view target = {});

class Html {
 public:
  explicit Html(std::string title);

  // Scripts of the <head>, run in the order added, before the body is parsed.
  Html& head_script(std::string code);
  // Markup appended to the <body>.
  Html& body(std::string markup);

  // The whole document, UTF-8, with <!doctype html>.
  std::string str() const;

 private:
  std::string title_;
  std::vector<std::string> scripts_;
  std::string body_;
};

}  // namespace test_platform
