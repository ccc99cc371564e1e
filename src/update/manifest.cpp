/*
 * Turns the update server's JSON reply into a Manifest and then picks the package for one system.
 * parse_manifest checks each field as it reads it. optional_string tells an absent or null member
 * apart from one of the wrong type. read_package reads a url and signature from either the
 * top-level object or one platform entry. package_for relies on parse_manifest having filled
 * either `platforms` or `package`, so it must only receive a Manifest that parse_manifest
 * returned.
 */
#include "update/manifest.h"

#include <nlohmann/json.hpp>

#include "update/rfc3339.h"
#include "url/url.h"

namespace update {
namespace {

using json = nlohmann::json;

// Error text for a required member that is missing or null.
std::string not_set(std::string_view field) {
  return "the `" + std::string(field) + "` field was not set on the updater response";
}

std::string invalid_type(std::string_view field) {
  return "invalid type for `" + std::string(field) + "`: expected a string";
}

// A member that may be absent or null; present, it must be a string.
std::expected<std::optional<std::string>, std::string> optional_string(const json& object,
                                                                       std::string_view field) {
  const auto found = object.find(field);
  // A null member counts as absent, so `"notes": null` ends up as empty notes rather than an
  // error.
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) return std::unexpected(invalid_type(field));
  return found->get<std::string>();
}

// url and signature of an object: the top-level manifest or a platform entry.
std::expected<Package, std::string> read_package(const json& object) {
  // Three outcomes: an error for a wrong type, an empty optional for absent or null, else the
  // text.
  auto url = optional_string(object, "url");
  if (!url) return std::unexpected(url.error());
  if (!*url) return std::unexpected(not_set("url"));
  // The URL only has to parse; the Package keeps the text exactly as it was sent.
  if (!url::Url::parse(**url))
    return std::unexpected("invalid value for `url`: \"" + **url + "\" is not a URL");
  auto signature = optional_string(object, "signature");
  if (!signature) return std::unexpected(signature.error());
  if (!*signature) return std::unexpected(not_set("signature"));
  return Package{std::move(**url), std::move(**signature)};
}

}  // namespace

std::expected<Manifest, std::string> parse_manifest(std::string_view body) {
  // With exceptions off, malformed JSON gives a discarded value, which is not an object. So bad
  // JSON, an array or a scalar body all end here with kInvalidRelease.
  const json document = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::unexpected(std::string(kInvalidRelease));

  Manifest manifest;
  auto version = optional_string(document, "version");
  if (!version) return std::unexpected(version.error());
  if (!*version) return std::unexpected(not_set("version"));
  // The full text, including any leading "v", goes to parse_version; only the stored display text
  // is trimmed.
  const auto parsed = parse_version(**version);
  if (!parsed)
    return std::unexpected("invalid value for `version`: \"" + **version +
                           "\" is not a semantic version");
  // Shown without the "v" a release tag may carry.
  manifest.version_text = (*version)->starts_with('v') ? (*version)->substr(1) : **version;
  manifest.version = *parsed;

  auto notes = optional_string(document, "notes");
  if (!notes) return std::unexpected(notes.error());
  // Absent or null notes become ""; notes of a wrong type were already rejected above.
  manifest.notes = notes->value_or("");

  auto pub_date = optional_string(document, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  // pub_date is optional; it is checked against RFC 3339 only when present, and stays unset
  // otherwise.
  if (*pub_date) {
    if (auto valid = check_rfc3339(**pub_date); !valid)
      return std::unexpected("invalid value for `pub_date`: \"" + **pub_date +
                             "\": " + valid.error());
    manifest.pub_date = std::move(*pub_date);
  }

  const auto platforms = document.find("platforms");
  // A present `platforms` object wins: any top-level url and signature are then neither read nor
  // checked.
  if (platforms != document.end() && !platforms->is_null()) {
    if (!platforms->is_object())
      return std::unexpected(std::string("invalid type for `platforms`: expected an object"));
    manifest.platforms = *platforms;
  } else {
    auto package = read_package(document);
    if (!package) return std::unexpected(package.error());
    manifest.package = std::move(*package);
  }
  return manifest;
}

std::expected<Package, std::string> package_for(const Manifest& manifest, std::string_view target,
                                                std::string_view arch, std::string_view kind) {
  // Dereferencing is sound only because parse_manifest sets `package` whenever `platforms` is
  // unset.
  if (!manifest.platforms) return *manifest.package;
  const std::string os_arch = std::string(target) + "-" + std::string(arch);
  // The more specific key is tried first. For example, target "linux", arch "x86_64" and kind
  // "deb" try "linux-x86_64-deb" and then "linux-x86_64".
  for (const std::string& key : {os_arch + "-" + std::string(kind), os_arch}) {
    const auto found = manifest.platforms->find(key);
    if (found == manifest.platforms->end()) continue;
    const json& entry = *found;
    // A matching entry that is not an object ends the search with an error; the less specific key
    // is not tried.
    if (!entry.is_object())
      return std::unexpected("invalid type for platform `" + key + "`: expected an object");
    return read_package(entry);
  }
  // Reached only when neither key exists; the message names the "<target>-<arch>" form.
  return std::unexpected("the platform `" + os_arch +
                         "` was not found on the response `platforms` object");
}

}  // namespace update
