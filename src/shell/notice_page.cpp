/*
 * Renders a Notice as one self-contained HTML document. The fixed head holds a
 * Content-Security-Policy and the inline palette. The body is a single card with a badge, a
 * heading, one paragraph per entry and one link per entry in an actions row. Every string from the
 * Notice goes through text::escape_html before it enters the markup, and id_attribute leaves the
 * id out when it is empty.
 */
#include "shell/notice_page.h"

#include <string_view>

#include "text/html.h"

namespace shell {

namespace {

// The launcher's palette (ui/local/styles.css), light and dark.
constexpr std::string_view kStyle =
    R"(:root{color-scheme:light dark;--primary:#3874ff;--primary-strong:#2562f0;--on-primary:#fff;--text:#31374a;--text-strong:#141824;--text-muted:#6e7891;--bg:#f5f7fa;--surface:#fff;--border:#e3e6ed;--danger:#ed2000;--danger-tint:#ffe0db;--shadow:0 1px 2px rgba(20,24,36,.06),0 4px 14px rgba(20,24,36,.06);--focus:0 0 0 3px rgba(56,116,255,.35)}
@media (prefers-color-scheme:dark){:root{--primary:#5e91f2;--primary-strong:#7aa5f5;--on-primary:#0f111a;--text:#cbd0dd;--text-strong:#eff2f6;--text-muted:#9fa6bc;--bg:#0f111a;--surface:#141824;--border:#31374a;--danger-tint:#3d1712;--shadow:0 1px 2px rgba(0,0,0,.3),0 6px 18px rgba(0,0,0,.25);--focus:0 0 0 3px rgba(94,145,242,.45)}}
*{box-sizing:border-box}
html,body{margin:0;height:100%}
body{display:flex;align-items:center;justify-content:center;padding:24px;background:var(--bg);color:var(--text);font:15px/1.5 "Nunito Sans",system-ui,sans-serif}
main{max-width:520px;width:100%;background:var(--surface);border:1px solid var(--border);border-radius:12px;box-shadow:var(--shadow);padding:28px 32px}
.badge{display:inline-block;margin:0 0 12px;padding:2px 10px;border-radius:20px;background:var(--danger-tint);color:var(--danger);font-weight:700;font-size:13px}
h1{margin:0 0 8px;color:var(--text-strong);font-size:22px;line-height:1.3}
p{margin:0 0 8px}
.server{color:var(--text-muted);font-size:14px}
.actions{display:flex;flex-wrap:wrap;gap:12px;margin-top:20px}
a{display:inline-block;padding:9px 18px;border-radius:8px;font-weight:700;text-decoration:none;border:1px solid var(--border);color:var(--text-strong)}
a.primary{background:var(--primary);border-color:var(--primary);color:var(--on-primary)}
a.primary:hover{background:var(--primary-strong);border-color:var(--primary-strong)}
a:focus-visible{outline:none;box-shadow:var(--focus)})";

// Returns the attribute with its own leading space so it can be appended right after a tag name;
// an empty id yields nothing rather than id="".
std::string id_attribute(const std::string& id) {
  return id.empty() ? std::string() : " id=\"" + text::escape_html(id) + "\"";
}

}  // namespace

std::string notice_page(const Notice& notice) {
  std::string page;
  // The embedded stylesheet alone fills a large share of this, so one reservation avoids repeated
  // growth while appending.
  page.reserve(4096);
  page += "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\">";
  // default-src 'none' blocks scripts, images, fonts and fetches, and only inline style is
  // allowed, which is why the palette is written into the page rather than linked.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">";
  page += "<meta name=\"viewport\" content=\"width=device-width\">";
  page += "<title>" + text::escape_html(notice.title) + "</title><style>";
  page += kStyle;
  page += "</style></head><body><main>";
  page += "<p class=\"badge\">" + text::escape_html(notice.badge) + "</p>";
  page += "<h1>" + text::escape_html(notice.heading) + "</h1>";
  for (const NoticeParagraph& paragraph : notice.paragraphs) {
    // Muted paragraphs take the .server class, the smaller muted-colour text used for the address
    // line.
    page += "<p" + id_attribute(paragraph.id) + (paragraph.muted ? " class=\"server\"" : "") + ">" +
            text::escape_html(paragraph.text) + "</p>";
  }
  // The actions block is written even when there are no links.
  page += "<div class=\"actions\">";
  for (const NoticeLink& link : notice.links) {
    // The primary flag picks the filled button style; href and label are escaped like every other
    // text.
    page += "<a" + std::string(link.primary ? " class=\"primary\"" : "") + id_attribute(link.id) +
            " href=\"" + text::escape_html(link.href) + "\">" + text::escape_html(link.label) +
            "</a>";
  }
  page += "</div></main></body></html>";
  return page;
}

}  // namespace shell
