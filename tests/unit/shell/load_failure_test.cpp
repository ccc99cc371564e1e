/*
 * Tests the pages shown instead of a server's page when it fails to load or its process ends.
 * build_page_window returns a spec whose load_failed and stopped_page callbacks return whole HTML
 * documents. The tests search those documents for exact fragments: the sentence naming the server
 * with any non-default port, a retry or reload link to the same address with & escaped, the server
 * settings link, a default-src 'none' policy, and no script. Among the cases, only Tls is not
 * retried by the window itself.
 */
#include <gtest/gtest.h>

#include "shell/load_failure.h"
#include "shell/page_stopped.h"
#include "shell/platform.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

using Kind = webview::LoadFailureKind;

struct FailureCase {
  // Also used as the test's name suffix by the instantiation, so each name must be unique and a
  // valid identifier.
  std::string name;
  Kind kind;
  std::string url;
  std::string text;     // the sentence, as it reads in the page (escaped)
  bool retried = true;  // the window tries again by itself, and says so
};

class FailurePage : public ShellTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailurePage, SaysWhatFailedNamesTheServerAndOffersTheWayOn) {
  const FailureCase& c = GetParam();
  const webview::WindowSpec spec = build_page_window(context, "main", c.url, origin_of(c.url));
  ASSERT_TRUE(spec.page && spec.page->load_failed);
  const std::string page = spec.page->load_failed({parse(c.url), c.kind});

  EXPECT_NE(page.find("<html lang=\"fr\">"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"zeva-load-failure\">" + c.text + "</p>"), std::string::npos) << page;
  // Retrying loads the failing address again; the other link is the route
  // the navigation policy turns into the servers drawer.
  const std::string retry = parse(c.url).href();
  std::string escaped_retry;
  // Escapes & as &amp;: ?ecouter=1&x=2 must appear as ?ecouter=1&amp;x=2 inside the href.
  for (char ch : retry) escaped_retry += ch == '&' ? std::string("&amp;") : std::string(1, ch);
  EXPECT_NE(page.find("href=\"" + escaped_retry + "\">Réessayer</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"/__zeva_desktop_server_settings__\">Changer de serveur</a>"),
            std::string::npos);
  // The sentence promising an automatic reload appears exactly when the case is retried, and
  // retried_by_itself must give the same answer for the kind.
  EXPECT_EQ(page.find("La page se rechargera d’elle-même dès que le serveur répondra.") !=
                std::string::npos,
            c.retried)
      << page;
  EXPECT_EQ(webview::retried_by_itself(c.kind), c.retried);
  // Nothing runs and nothing loads in it; the dark scheme has its colours.
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("@media (prefers-color-scheme:dark)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailurePage,
    ::testing::Values(
        FailureCase{"Network", Kind::network, "https://notes.example.org/notara/",
                    "Le serveur « notes.example.org » ne répond pas : la connexion n’a pas pu "
                    "être établie. Vérifiez votre réseau, ou réessayez dans un instant."},
        FailureCase{"Tls", Kind::tls, "https://notes.example.org:8443/agenda/",
                    "La connexion sécurisée avec le serveur « notes.example.org:8443 » a "
                    "échoué : son certificat n’est pas reconnu par cet ordinateur.",
                    false},
        FailureCase{"Timeout", Kind::timeout, "https://notes.example.org/notara/?ecouter=1&x=2",
                    "Le serveur « notes.example.org » a mis trop de temps à répondre."},
        FailureCase{"Other", Kind::other, "https://notes.example.org/cloud/",
                    "La page du serveur « notes.example.org » n’a pas pu être chargée."}),
    [](const auto& info) { return info.param.name; });

TEST(FailurePageText, AnAddressCannotWriteIntoThePage) {
  // Whatever of it the URL parser leaves as it came, the pages escape.
  const auto hostile = url::Url::parse(
      "https://notes.example.org/notara/\"><script>alert(1)</script>?q='><img src=x>");
  ASSERT_TRUE(hostile);
  // Both page builders receive the same address, so each must escape it on its own.
  for (const std::string& page :
       {load_failure_page({*hostile, Kind::network}), page_stopped_page(*hostile)}) {
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    EXPECT_EQ(page.find("<img"), std::string::npos) << page;
    EXPECT_EQ(page.find("'>"), std::string::npos) << page;
  }
}

TEST_F(ShellTest, APageWhoseProcessEndsIsReloadedOnceInAWhileThenShowsTheStoppedPage) {
  const std::string address = "https://notes.example.org:8443/notara/nouvelle/?a=1&b=2";
  const webview::WindowSpec spec = build_page_window(context, "main", address, origin_of(address));
  // The revival allows one automatic reload within 30 seconds before the stopped page is shown.
  EXPECT_EQ(spec.revival.reloads, 1);
  EXPECT_EQ(spec.revival.within, std::chrono::seconds(30));
  ASSERT_TRUE(spec.stopped_page);
  const std::string page = spec.stopped_page(parse(address));

  EXPECT_NE(page.find("<html lang=\"fr\">"), std::string::npos);
  EXPECT_NE(page.find("<title>La page s’est arrêtée</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<p id=\"zeva-page-stopped\">La page du serveur « notes.example.org:8443 » "
                      "s’est arrêtée de façon inattendue. Ce qui n’était pas encore enregistré "
                      "a pu être perdu.</p>"),
            std::string::npos)
      << page;
  // « Recharger » loads the page again; the other link is the settings route.
  EXPECT_NE(page.find("id=\"zeva-reload\" href=\"https://notes.example.org:8443/notara/nouvelle/"
                      "?a=1&amp;b=2\">Recharger</a>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("href=\"/__zeva_desktop_server_settings__\">Changer de serveur</a>"),
            std::string::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace shell::testing
