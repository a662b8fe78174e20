#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace platform {

// The libcurl functions the runtime calls, looked up in the library once it is opened.
struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_free) free;
  decltype(&::curl_getdate) getdate;
};

// libcurl, opened when the first web request, URL or date needs it rather than when the program
// starts: the library and the thirty-odd it pulls in (TLS, HTTP/2, LDAP, Kerberos...) cost the
// loader more than the rest of a start-up, and most runs post nothing early, or nothing at all.
class CurlLibrary {
public:
  // The process's libcurl ("libcurl.so.4"), opened and initialised on the first call. Null when it
  // cannot be opened; the first such call logs why as an error, and error() keeps it.
  static const CurlApi* Get();
  static std::string error();

  // A library opened from `soname`, for a check of how a missing or broken one is reported.
  explicit CurlLibrary(std::string soname);
  ~CurlLibrary();
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;

  // Opens the library on the first call; null, with error() saying why, when that fails.
  const CurlApi* Open();
  const std::string& lastError() const { return error_; }

  // Tests: Get() answers with `library` (not owned) instead, until called again with null.
  static void UseForTests(CurlLibrary* library);

private:
  const CurlApi* Load();

  std::string soname_;
  void* handle_ = nullptr;
  bool tried_ = false;
  CurlApi api_{};
  std::string error_;
};

} // namespace platform
