#include <gtest/gtest.h>

#include "shell/load_failure.h"
#include "shell/platform.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

using Kind = webview::LoadFailureKind;

struct FailureCase {
  std::string name;
  Kind kind;
  std::string url;
  std::string text;  // the sentence, as it reads in the page (escaped)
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
  for (char ch : retry) escaped_retry += ch == '&' ? std::string("&amp;") : std::string(1, ch);
  EXPECT_NE(page.find("href=\"" + escaped_retry + "\">Réessayer</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"/__zeva_desktop_server_settings__\">Changer de serveur</a>"),
            std::string::npos);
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
                    "échoué : son certificat n’est pas reconnu par cet ordinateur."},
        FailureCase{"Timeout", Kind::timeout, "https://notes.example.org/notara/?ecouter=1&x=2",
                    "Le serveur « notes.example.org » a mis trop de temps à répondre."},
        FailureCase{"Other", Kind::other, "https://notes.example.org/cloud/",
                    "La page du serveur « notes.example.org » n’a pas pu être chargée."}),
    [](const auto& info) { return info.param.name; });

TEST(FailurePageText, AnAddressCannotWriteIntoThePage) {
  // Whatever of it the URL parser leaves as it came, the page escapes.
  const auto hostile = url::Url::parse(
      "https://notes.example.org/notara/\"><script>alert(1)</script>?q='><img src=x>");
  ASSERT_TRUE(hostile);
  const std::string page = load_failure_page({*hostile, Kind::network});
  EXPECT_EQ(page.find("<script"), std::string::npos) << page;
  EXPECT_EQ(page.find("<img"), std::string::npos) << page;
  EXPECT_EQ(page.find("'>"), std::string::npos) << page;
}

}  // namespace
}  // namespace shell::testing
