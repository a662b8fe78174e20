#include "platform/net/CurlLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "platform/engine/Log.h"

namespace platform {
namespace {

// The name the development package links against: the same ABI the headers describe.
constexpr const char* kSoname = "libcurl.so.4";

std::mutex& OpenMutex() {
  static std::mutex m;
  return m;
}

std::atomic<CurlLibrary*>& ForTests() {
  static std::atomic<CurlLibrary*> library{nullptr};
  return library;
}

// Never closed: transfers, and libcurl's own threads, may still be running at exit.
CurlLibrary& Process() {
  static CurlLibrary* library = new CurlLibrary(kSoname);
  return *library;
}

template <typename F> bool Find(void* handle, const char* name, F& into, std::string& missing) {
  into = reinterpret_cast<F>(dlsym(handle, name));
  if (!into) missing = name;
  return into != nullptr;
}

} // namespace

CurlLibrary::CurlLibrary(std::string soname) : soname_(std::move(soname)) {}

CurlLibrary::~CurlLibrary() {
  if (handle_) dlclose(handle_);
}

const CurlApi* CurlLibrary::Open() {
  std::lock_guard lock(OpenMutex());
  if (tried_) return handle_ ? &api_ : nullptr;
  tried_ = true;
  const CurlApi* api = Load();
  // Said once, when it is first found out; each request that needed it fails with the same words.
  if (!api) Log::Error(error_ + "; no web request can be made");
  return api;
}

const CurlApi* CurlLibrary::Load() {
  void* handle = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error_ = "libcurl (" + soname_ + ") cannot be loaded: " + (why ? why : "unknown error");
    return nullptr;
  }
  CurlApi api{};
  std::string missing;
  const bool all =
      Find(handle, "curl_global_init", api.global_init, missing) &&
      Find(handle, "curl_multi_init", api.multi_init, missing) &&
      Find(handle, "curl_multi_cleanup", api.multi_cleanup, missing) &&
      Find(handle, "curl_multi_add_handle", api.multi_add_handle, missing) &&
      Find(handle, "curl_multi_remove_handle", api.multi_remove_handle, missing) &&
      Find(handle, "curl_multi_perform", api.multi_perform, missing) &&
      Find(handle, "curl_multi_info_read", api.multi_info_read, missing) &&
      Find(handle, "curl_multi_strerror", api.multi_strerror, missing) &&
      Find(handle, "curl_easy_init", api.easy_init, missing) &&
      Find(handle, "curl_easy_cleanup", api.easy_cleanup, missing) &&
      Find(handle, "curl_easy_setopt", api.easy_setopt, missing) &&
      Find(handle, "curl_easy_getinfo", api.easy_getinfo, missing) &&
      Find(handle, "curl_easy_strerror", api.easy_strerror, missing) &&
      Find(handle, "curl_slist_append", api.slist_append, missing) &&
      Find(handle, "curl_slist_free_all", api.slist_free_all, missing) &&
      Find(handle, "curl_url", api.url, missing) &&
      Find(handle, "curl_url_cleanup", api.url_cleanup, missing) &&
      Find(handle, "curl_url_get", api.url_get, missing) &&
      Find(handle, "curl_url_set", api.url_set, missing) &&
      Find(handle, "curl_free", api.free, missing) &&
      Find(handle, "curl_getdate", api.getdate, missing);
  if (!all) {
    error_ = "libcurl (" + soname_ + ") is too old: it has no " + missing;
    dlclose(handle);
    return nullptr;
  }
  // Before any other call, once for the process (libcurl's own rule).
  if (CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    error_ = "libcurl (" + soname_ + ") failed to start: " + api.easy_strerror(rc);
    // Left open: a library that started part of itself is not unloaded under it.
    return nullptr;
  }
  api_ = api;
  handle_ = handle;
  return &api_;
}

const CurlApi* CurlLibrary::Get() {
  CurlLibrary* library = ForTests().load();
  return (library ? *library : Process()).Open();
}

std::string CurlLibrary::error() {
  CurlLibrary* library = ForTests().load();
  std::lock_guard lock(OpenMutex());
  return (library ? *library : Process()).error_;
}

void CurlLibrary::UseForTests(CurlLibrary* library) { ForTests().store(library); }

} // namespace platform
