// Emscripten 3.1.6's libc declares getrandom but does not define it; getentropy (the browser's
// crypto.getRandomValues) gives the same bytes, at most 256 per call.
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    const size_t part = std::min<size_t>(length - done, 256);
    if (getentropy(out + done, part) != 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += part;
  }
  return static_cast<ssize_t>(done);
}
