// The documents the test platform serves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace test_platform {

// Where the page puts the "Connexion serveur…" link's possible homes.
enum class Layout {
  menu_panel,   // .zeva-app__menu-panel with three element children
  empty_panel,  // .zeva-app__menu-panel with text only
  no_panel,     // neither panel nor link: the floating button's case
  own_link,     // the page already has #zeva-desktop-server
};

// A page of the server: the first script, ZEVAAlerts, the test hooks, the
// fixed links and the layout's account menu; `extra_script`, when not empty,
// runs last in the <head>.
std::string page_document(Layout layout, std::string_view title, uint16_t port,
                          std::string_view extra_script = {});

}  // namespace test_platform
