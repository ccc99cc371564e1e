// The application's fixed configuration: identity, local pages, link scheme
// and the values that name the system. Every layer may read it (constants
// only, nothing to link). The values chosen when building live beside it in
// the generated "config/build.h".
#pragma once

#include <string_view>

namespace config {

// Identity.
inline constexpr std::string_view kProductName = "ZEVA Notara";
inline constexpr std::string_view kProgramVersion = "1.0.0";  // descriptor, local state, user agent
inline constexpr std::string_view kBundleId = "org.zeva.notara.desktop";
inline constexpr std::string_view kPackageName = "zeva-notara-desktop";
inline constexpr std::string_view kPackageDescription =
    "ZEVA Notara — carnet de réunion, application desktop dédiée";

// Local pages.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'unsafe-inline'";
// The scheme under which the embedded local pages are served.
inline constexpr std::string_view kAssetScheme = "zeva-local";
inline constexpr std::string_view kLauncherIndexUrl = "zeva-local://app/index.html";

// Deep links.
inline constexpr std::string_view kUrlScheme = "zeva-notara";

// Icons of the bundle.
inline constexpr std::string_view kIcons[] = {"icons/32x32.png", "icons/128x128.png",
                                              "icons/128x128@2x.png", "icons/icon.icns",
                                              "icons/icon.ico"};

// Values that name the system (this build: Linux).
inline constexpr std::string_view kOsName = "Linux";        // local state
inline constexpr std::string_view kOsId = "linux";          // page descriptor
inline constexpr std::string_view kOpenKeyHint = "Ctrl+O";  // local screen
inline constexpr std::string_view kSystemOpener = "xdg-open";
inline constexpr std::string_view kConfigDirParent =
    ".config";  // under $HOME without XDG_CONFIG_HOME
inline constexpr std::string_view kUpdateTarget = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kUpdateArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kUpdateArch = "aarch64";
#else
inline constexpr std::string_view kUpdateArch = "unknown";
#endif
inline constexpr std::string_view kUpdateBundleKind = "tar.gz";
// D-Bus name of the running copy (one per user session).
inline constexpr std::string_view kApplicationId = "org.zeva.notara.desktop";
inline constexpr std::string_view kDesktopFileId = "org.zeva.notara.desktop.desktop";

}  // namespace config
