// Each view of the local screen set up from real state, in either colour
// scheme, for the screenshots and the accessibility audit.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace screen_test {

enum class Theme { light, dark };
enum class View { splash, first, first_personal, home, home_offline, drawer };

struct TourCase {
  Theme theme;
  View view;
};

std::string name_of(Theme theme);
std::string name_of(View view);
std::string case_name(const ::testing::TestParamInfo<TourCase>& info);
// Every view in both colour schemes.
std::vector<TourCase> all_cases();
void PrintTo(const TourCase& c, std::ostream* out);

class TourTest : public ScreenTest, public ::testing::WithParamInterface<TourCase> {
 protected:
  void TearDown() override;
  // Starts the application in the case's colour scheme and brings the screen
  // to the case's view.
  void show();
  // Makes the page's viewport exactly width × height by resizing the window.
  void resize_viewport(int width, int height);

 private:
  void hold_checks();

  // Servers the views point at; they live as long as the test.
  std::optional<test_https::RefusedPort> refused_;
  // Checks of the active server left unanswered, to hold the splash.
  std::vector<webview::ReplyPtr> held_checks_;
};

}  // namespace screen_test
