// The deep-link parser. A route it accepts is a platform route of this
// origin once its dot segments are resolved, as the page loads it: it starts
// with one "/", holds no backslash and no control character, and keeps its
// own query and fragment.
#include <cstddef>
#include <cstdint>

#include "app/deep_link.h"
#include "fuzz_check.h"
#include "shell/navigation.h"
#include "shell/page_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  for (const std::string_view link : {input, std::string_view("zeva-notara://open?path=")}) {
    std::string whole(link);
    if (link.size() != input.size()) whole += input;
    const auto route = app::parse_deep_link(whole);
    if (!route) continue;
    FUZZ_CHECK(route->starts_with('/') && !route->starts_with("//"), "a route that leaves /");
    FUZZ_CHECK(route->find('\\') == std::string::npos, "a route with a backslash");
    for (const char c : *route)
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                 "a route with a control character");
    // Judged as it loads: "/./notara/x" is "/notara/x".
    const auto path = shell::route_path(*route);
    FUZZ_CHECK(path && shell::is_platform_path(*path) && !shell::is_reserved_route(*path),
               "a route outside the platform paths");
    // Resolved against an origin, the route stays on it.
    const auto resolved = url::Url::parse(*route, "https://platform.example/");
    FUZZ_CHECK(resolved && resolved->host_getter() == "platform.example",
               "a route that resolves to another host");
  }
  (void)app::launch_links({std::string(input), "zeva-notara://open?path=/notara/"});
  return 0;
}
