// libcurl handles owned by unique_ptr, and libcurl's global initialisation.
#pragma once

#include <atomic>
#include <memory>

#include <curl/curl.h>

namespace net {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// curl_global_init is not safe to race with itself on every build of libcurl;
// a function-local static runs it exactly once, whichever thread comes first.
inline bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Set once the program quits: every transfer then ends at its next progress
// report (libcurl makes one at least once a second, even while a server is
// silent), so that no worker keeps the process alive.
inline std::atomic<bool> transfers_stopped{false};

inline void stop_transfers() {
  transfers_stopped.store(true);
}

// What every request of the application shares. The time limit covers name
// resolution too: libcurl's resolver thread is left behind at the limit
// instead of being waited for (it would otherwise wait out every silent name
// server), and no signal is used for it. Every content coding libcurl can
// decode is accepted, so that a compressed answer is never taken for junk.
// Once stop_transfers() was called, the transfer ends with
// CURLE_ABORTED_BY_CALLBACK.
inline bool use_shared_options(CURL* handle) {
  constexpr curl_xferinfo_callback check = [](void*, curl_off_t, curl_off_t, curl_off_t,
                                              curl_off_t) {
    return transfers_stopped.load() ? 1 : 0;
  };
  return curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, check) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

}  // namespace net
