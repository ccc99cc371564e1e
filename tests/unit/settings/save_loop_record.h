// The record that the save loop writes at each generation, known to the loop
// and to the test that kills it.
#pragma once

#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace save_loop {

// Sizes vary from one generation to the next, so that a cut write would show.
inline settings::Settings record(uint64_t generation) {
  settings::Settings s;
  s.auto_open = generation % 2 == 0;
  const uint64_t count = generation % 13 + 1;
  for (uint64_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    s.servers.push_back({"https://s" + n + ".example/",
                         "Serveur " + n + " — génération " + std::to_string(generation), generation,
                         i, 0});
  }
  s.active = s.servers.front().url;
  return s;
}

}  // namespace save_loop
