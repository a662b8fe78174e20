/*
 * Turns a null from dlopen or dlsym into an exception, so a constructed object holds an open
 * handle.
 */
#include "platform/engine/SharedLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace platform {

SharedLibrary::SharedLibrary(const std::string& soname) : soname_(soname) {
  // RTLD_NOW makes unresolved functions fail here, not at a later call.
  handle_ = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // Reading dlerror clears it, so the result is kept.
    const char* why = dlerror();
    throw std::runtime_error(soname + " cannot be loaded: " + (why ? why : "unknown error"));
  }
}

void* SharedLibrary::Symbol(const char* name) const {
  void* symbol = dlsym(handle_, name);
  if (!symbol) throw std::runtime_error(soname_ + " has no " + name);
  return symbol;
}

} // namespace platform
