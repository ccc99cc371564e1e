// The application's own pages shown inside a window in place of one it cannot
// show (a failed load, a page that stopped): one card in the launcher's
// colours, light or dark as the desktop is. No script runs in them and they
// load nothing; every text is escaped.
#pragma once

#include <string>
#include <vector>

namespace shell {

struct NoticeLink {
  std::string id;
  std::string href;
  std::string label;
  bool primary = false;
};

struct NoticeParagraph {
  std::string id;  // none when empty
  std::string text;
  bool muted = false;
};

struct Notice {
  std::string title;  // the document's, which becomes the window's
  std::string badge;
  std::string heading;
  std::vector<NoticeParagraph> paragraphs;
  std::vector<NoticeLink> links;
};

std::string notice_page(const Notice& notice);

}  // namespace shell
