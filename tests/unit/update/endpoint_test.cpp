// Which server is asked, and the endpoint on it.
#include "update/endpoint.h"

#include <gtest/gtest.h>

namespace {

// Every successful case expects this path after the origin: the template's placeholders filled by
// the helper below with "linux", "x86_64" and "1.1.0".
const std::string kPath = "/api/v1/apps/updates/notara/linux/x86_64/1.1.0/";

// Runs the same chain a caller uses. It chooses a server from the build-time value and the
// settings' active server, turns it into a template, then fills it. A failure at either of the
// first two steps becomes nullopt, so each case compares a single optional.
std::optional<std::string> endpoint(std::string_view build_time, std::string active = "") {
  settings::Settings settings;
  settings.active = std::move(active);
  const auto server = update::choose_update_server(build_time, settings);
  if (!server) return std::nullopt;
  const auto text = update::endpoint_template(*server);
  if (!text) return std::nullopt;
  return update::fill_placeholders(*text, "linux", "x86_64", "1.1.0");
}

TEST(EndpointTest, OriginOfTheServerThenThePath) {
  struct Case {
    std::string build_time;
    std::string active;
    std::optional<std::string> endpoint;
  };
  // Each case gives the raw build-time value, the active server and the expected endpoint. A
  // build-time value without a scheme fails, while an active one gains https. A non-default port
  // such as 8443 stays in the origin, and a blank build-time value such as " \t" counts as absent.
  const std::vector<Case> cases{
      {"https://comptes.zeva.example", "", "https://comptes.zeva.example" + kPath},
      // Path, query, fragment, credentials and the default port are dropped.
      {"  https://user:pw@Comptes.Zeva.Example:443/app/login?x=1#top \n", "",
       "https://comptes.zeva.example" + kPath},
      {"https://comptes.zeva.example:8443/app/", "", "https://comptes.zeva.example:8443" + kPath},
      {"https://[::1]:9000", "", "https://[::1]:9000" + kPath},
      // The build-time server wins over the active one, even when unusable.
      {"https://comptes.zeva.example", "https://notes.mairie.example/",
       "https://comptes.zeva.example" + kPath},
      {"http://comptes.zeva.example", "https://notes.mairie.example/", std::nullopt},
      {"comptes.zeva.example", "", std::nullopt},
      {"https://", "", std::nullopt},
      // Without a build-time server: the active server, normalised.
      {"", "https://notes.mairie.example:8443/", "https://notes.mairie.example:8443" + kPath},
      {" \t", "notes.mairie.example", "https://notes.mairie.example" + kPath},
      {"", "", std::nullopt},
      {"", "http://notes.mairie.example/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build_time + " | " + c.active);
    EXPECT_EQ(endpoint(c.build_time, c.active), c.endpoint);
  }
}

TEST(EndpointTest, PlaceholdersAreFilledPlainAndPercentEncoded) {
  // {{target}} occurs twice and both are filled, while the arch is written only with
  // percent-encoded braces, so both spellings must be replaced.
  EXPECT_EQ(update::fill_placeholders(
                "https://a.example/{{target}}/%7B%7Barch%7D%7D/{{current_version}}/{{target}}",
                "linux", "aarch64", "1.1.0"),
            "https://a.example/linux/aarch64/1.1.0/linux");
  // The URL parser percent-encodes the braces of the template.
  const auto server = url::Url::parse("https://a.example/");
  // The returned template holds only encoded placeholders, which the first assertion shows
  // fill_placeholders can still fill.
  EXPECT_EQ(update::endpoint_template(*server),
            "https://a.example/api/v1/apps/updates/notara/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/"
            "%7B%7Bcurrent_version%7D%7D/");
}

}  // namespace
