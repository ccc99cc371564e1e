// The downloads under way, kept in a small file of their own, so that their
// partial files never outlive the program: what a crash or a kill leaves is
// removed at the next start.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace webview::gtk {

// Removes what an unfinished download to `destination` leaves: the engine's
// file in progress, and the empty file that holds the final name meanwhile.
// A file with content at the final name, or a link, is never touched.
// Returns the paths removed.
std::vector<std::string> remove_partial_files(const std::string& destination);

class DownloadRecord {
 public:
  // Kept in `file` (readable by the user alone); an empty path keeps nothing.
  explicit DownloadRecord(std::filesystem::path file);

  // What the downloads of the last run left unfinished is removed, then the
  // record. Returns the paths removed.
  std::vector<std::string> clean_previous_run();

  // A download writes to `destination` from now on, or has ended. Failures
  // to write the record change nothing else.
  void add(const std::string& destination);
  void remove(const std::string& destination);

 private:
  void save() const;

  std::filesystem::path file_;
  std::set<std::string> destinations_;
};

}  // namespace webview::gtk
