#include "shell/downloads.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "attention/attention.h"
#include "text/utf8.h"

namespace shell {

namespace {

constexpr std::string_view kDefaultName = "telechargement-zeva";
constexpr std::string_view kUnknownFile = "le fichier";

// The last segment of the URL's path as written (percent-encoding kept), or
// the default name. A name is only ever a file name inside the folder.
std::string name_from_url(const url::Url& source) {
  if (source.has_opaque_path() || source.path_segments().empty()) return std::string(kDefaultName);
  const std::string& last = source.path_segments().back();
  if (last.empty() || last == "." || last == ".." || last.find('/') != std::string::npos)
    return std::string(kDefaultName);
  return last;
}

std::filesystem::path download_folder(const webview::App& app) {
  if (auto folder = app.downloads_dir(); folder && !folder->empty()) return *folder;
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temp;
}

// The last component of a path, as text; empty when there is none.
std::string shown_name(std::string_view destination) {
  while (destination.size() > 1 && destination.ends_with('/')) destination.remove_suffix(1);
  const auto slash = destination.rfind('/');
  std::string_view last =
      slash == std::string_view::npos ? destination : destination.substr(slash + 1);
  if (last == "." || last == "..") last = {};
  return text::to_valid_utf8(last);
}

}  // namespace

bool is_page_export(const url::Origin& server, const url::Url& target) {
  if (target.scheme() == "blob") return target.origin() == server;
  return target.scheme() == "data";
}

std::string on_platform_download_started(Context& context, webview::WebView& view,
                                         webview::DownloadId download, const url::Url& source,
                                         std::string proposed) {
  std::string destination = std::move(proposed);
  if (!destination.starts_with('/'))
    destination = (download_folder(context.app) / name_from_url(source)).string();

  const std::string name = shown_name(destination);
  // A broken map only costs the name at the end; the download goes ahead.
  try {
    if (auto downloads = context.state.downloads.lock()) (**downloads)[download] = name;
  } catch (const std::exception&) {
    // The guard has marked the map broken; the download goes ahead anyway.
  }

  attention::page_alert(view, "info",
                        "Téléchargement de « " + name + " » dans votre dossier Téléchargements…");
  return destination;
}

void on_platform_download_finished(Context& context, webview::WebView& view,
                                   webview::DownloadId download, const url::Url&, bool ok) {
  std::string name(kUnknownFile);
  try {
    if (auto downloads = context.state.downloads.lock()) {
      if (auto entry = (*downloads)->find(download); entry != (*downloads)->end()) {
        name = std::move(entry->second);
        (*downloads)->erase(entry);
      }
    }
  } catch (const std::exception&) {
    name = kUnknownFile;
  }
  if (ok)
    attention::page_alert(view, "success", "« " + name + " » est enregistré dans Téléchargements.");
  else
    attention::page_alert(view, "error", "Le téléchargement de « " + name + " » a échoué.");
}

}  // namespace shell
