// Saves the settings in a loop until it is killed: the generation after the
// one the file holds, then the next, and so on. Writes one byte on standard
// output when it starts saving and one after each save.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "save_loop_record.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  const settings::Settings current = settings::load_settings(dir);
  uint64_t generation = current.servers.empty() ? 0 : current.servers.front().last_ok + 1;
  if (::write(STDOUT_FILENO, "r", 1) != 1) return 1;
  for (;; ++generation) {
    if (!settings::save_settings(dir, save_loop::record(generation))) return 1;
    if (::write(STDOUT_FILENO, "s", 1) != 1) return 1;
  }
}
