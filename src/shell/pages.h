// The platform pages that the local screen, the menu and deep links can open.
#pragma once

#include <array>
#include <string_view>

namespace shell {

struct PlatformPage {
  std::string_view id;
  std::string_view label;
  std::string_view route;
  std::string_view accelerator;  // empty for none
};

inline constexpr std::array<PlatformPage, 9> kPages{{
    {"home", "Mes séances", "/notara/", "CmdOrCtrl+Shift+H"},
    {"listen", "Écouter maintenant", "/notara/?ecouter=1", "CmdOrCtrl+Shift+L"},
    {"new", "Nouvelle séance", "/notara/nouvelle/", "CmdOrCtrl+Shift+N"},
    {"board", "Suivi des recommandations", "/notara/suivi/", "CmdOrCtrl+Shift+S"},
    {"folders", "Dossiers des séances (Cloud)", "/cloud/", "CmdOrCtrl+Shift+F"},
    {"docs", "ZEVA Docx", "/bureau/app/docx/", ""},
    {"sheets", "ZEVA Tableur", "/bureau/app/tableur/", ""},
    {"slides", "ZEVA Slider", "/bureau/app/slider/", ""},
    {"agenda", "Agenda", "/agenda/", ""},
}};

// The row with exactly this id, in table order; nullptr when none.
constexpr const PlatformPage* find_page(std::string_view id) {
  for (const auto& page : kPages)
    if (page.id == id) return &page;
  return nullptr;
}

}  // namespace shell
