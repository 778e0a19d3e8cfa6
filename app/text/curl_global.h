#pragma once
// libcurl's process-wide set-up, which must run once before any transfer and must not run
// on two threads at once. Every user of libcurl in the program asks for it here.
#include <curl/curl.h>

namespace parlomo {

// Runs curl_global_init the first time any thread calls it (std::call_once) and returns
// its result to every caller, this one and later ones: CURLE_OK when libcurl is ready.
// The matching curl_global_cleanup is never called: transfers may run on worker threads
// until the process ends, and the process end releases what libcurl holds.
CURLcode EnsureCurlReady();

}  // namespace parlomo
