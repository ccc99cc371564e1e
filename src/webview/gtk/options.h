// How the GTK backend is set up. Everything but the application id keeps a
// production default; the fields marked "tests" exist for the test suites
// and the demo only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"

namespace webview::gtk {

// A server certificate (PEM file) accepted for one host although no system
// authority vouches for it.
struct TrustedCertificate {
  std::string host;
  std::filesystem::path pem_file;
};

struct Options {
  // D-Bus name of the application; one running copy per name when unique.
  std::string app_id{config::kApplicationId};
  bool unique = true;
  std::string product_name{config::kProductName};
  // The launcher entry the badge is addressed to.
  std::string desktop_file_id{config::kDesktopFileId};
  // GResource folder served under zeva-local://app/.
  std::string asset_root = "/org/zeva/notara/local";

  // Tests: website data kept in memory only (cookies, storage, cache).
  bool ephemeral = false;
  // Tests: website data under this folder instead of the user's data folders.
  std::optional<std::filesystem::path> data_dir;
  // Tests and demo: certificates trusted through WebKit's explicit API.
  std::vector<TrustedCertificate> trusted_certificates;
  // Tests: the Downloads folder to use instead of the user's.
  std::optional<std::filesystem::path> downloads_dir;
  // Tests: the waits between the failure page's own retries, times this.
  double failure_retry_scale = 1.0;
};

}  // namespace webview::gtk
