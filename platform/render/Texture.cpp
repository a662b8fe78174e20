#include "platform/render/Texture.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/render/ImageLibrary.h"
#include "platform/render/Renderer2D.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {
namespace {

using Bytes = std::vector<unsigned char>;

SDL_Surface* ToRgba(SDL_Surface* surface) {
  if (surface->format->format == SDL_PIXELFORMAT_RGBA32) return surface;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  if (!converted)
    throw std::runtime_error(std::string("Cannot convert an image to RGBA: ") + SDL_GetError());
  return converted;
}

SDL_Surface* Decode(const Bytes& bytes, const std::string& path) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* decoded = rw ? ImageLibrary::Get().loadRw(rw, 1) : nullptr;
  if (!decoded) throw std::runtime_error("Cannot load the image '" + path + "': " + IMG_GetError());
  return ToRgba(decoded);
}

bool AllOpaque(SDL_Surface* rgba) {
  if (SDL_MUSTLOCK(rgba) && SDL_LockSurface(rgba) != 0) return false;
  bool opaque = true;
  const auto* rows = static_cast<const unsigned char*>(rgba->pixels);
  for (int y = 0; y < rgba->h && opaque; ++y) {
    const unsigned char* p = rows + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch);
    for (int x = 0; x < rgba->w; ++x)
      if (p[4 * x + 3] != 0xff) {
        opaque = false;
        break;
      }
  }
  if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
  return opaque;
}

// The renderers' own pixel format (SDL's software renderer draws into it), so a copy to the screen
// converts nothing.
constexpr Uint32 kDrawFormat = SDL_PIXELFORMAT_ARGB8888;

// The side of a picture `size` pixels long drawn at `scale`: never less than one pixel.
int Scaled(int size, float scale) {
  return std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * scale)));
}

// `rgba` (freed here) at `scale` of its size, in kDrawFormat: the pixels a GPU copy is made of.
SDL_Surface* Prepare(SDL_Surface* rgba, float scale) {
  if (scale < 1) {
    const int w = Scaled(rgba->w, scale), h = Scaled(rgba->h, scale);
    if (w < rgba->w || h < rgba->h) {
      SDL_Surface* smaller = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, rgba->format->format);
      if (smaller && SDL_SoftStretchLinear(rgba, nullptr, smaller, nullptr) == 0) {
        SDL_FreeSurface(rgba);
        rgba = smaller;
      } else {
        SDL_FreeSurface(smaller); // drawn from the whole picture, as without a scale
      }
    }
  }
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(rgba, kDrawFormat, 0);
  SDL_FreeSurface(rgba);
  if (!converted)
    throw std::runtime_error(std::string("Cannot convert an image: ") + SDL_GetError());
  return converted;
}

std::atomic<uint64_t> g_nextSerial{1};

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The size in a PNG's header (signature, then the IHDR chunk first); false for anything else.
bool PngSize(const Bytes& bytes, int& width, int& height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 33 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
      BigEndian32(bytes.data() + 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return false;
  uint32_t w = BigEndian32(bytes.data() + 16), h = BigEndian32(bytes.data() + 20);
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

std::atomic<bool> g_decodeAhead{false};
std::atomic<bool> g_readOnDemand{false};
std::atomic<float> g_drawScale{1.0f};
std::atomic<bool> g_waitForDecodes{true};

} // namespace

// Decoded ahead: the pixels a GPU copy is made of (see Prepare), and whether all are opaque.
struct Texture::Decoding {
  std::shared_ptr<const Bytes> bytes;
  int width = 0, height = 0; // as the header says
  float scale = 1;
  bool opaque = false;
  std::mutex mutex;
  std::condition_variable finished;
  enum class State { Queued, Running, Done } state = State::Queued;
  SDL_Surface* surface = nullptr; // null when the decode failed, was given up or taken over

  ~Decoding() { SDL_FreeSurface(surface); }

  // A worker takes the job unless its texture already took it over.
  bool Start() {
    std::lock_guard lock(mutex);
    if (state != State::Queued) return false;
    state = State::Running;
    return true;
  }
  void Finish(SDL_Surface* result) {
    std::lock_guard lock(mutex);
    surface = result;
    state = State::Done;
    finished.notify_all();
  }
  // The decoded surface, the caller's from then on; null when the caller is to decode it itself:
  // a job still queued is not waited for, as the queue before it may be long.
  SDL_Surface* Take() {
    std::unique_lock lock(mutex);
    if (state == State::Queued) {
      state = State::Done;
      return nullptr;
    }
    finished.wait(lock, [this] { return state == State::Done; });
    return std::exchange(surface, nullptr);
  }
  // The same without waiting: null while the job is queued or running (or when it failed, which
  // `failed` then tells).
  SDL_Surface* TryTake(bool& failed) {
    std::lock_guard lock(mutex);
    failed = state == State::Done && !surface;
    return state == State::Done ? std::exchange(surface, nullptr) : nullptr;
  }
  // Queued or being decoded.
  bool Pending() {
    std::lock_guard lock(mutex);
    return state != State::Done;
  }
  // Its texture is gone: a worker that has not begun need not decode it.
  void GiveUp() {
    std::lock_guard lock(mutex);
    if (state == State::Queued) state = State::Done;
  }
};

namespace {

// A few threads that decode pictures in the order loaded. At exit the pictures still queued are
// given up; whoever wants one decodes it itself.
class DecodePool {
public:
  static DecodePool& Instance() {
    static DecodePool pool;
    return pool;
  }

  void Post(std::shared_ptr<Texture::Decoding> job) {
    std::lock_guard lock(mutex_);
    if (threads_.empty()) {
      // SDL_image, and SDL's record of the processor's features, are set up on first use with no
      // lock; done here, before any worker runs, the workers only read them. A record half made
      // by a worker while the main thread read it left SDL without its audio converters.
      ImageLibrary::Get().init(IMG_INIT_PNG);
      SDL_HasSSE2();
      unsigned cores = std::max(2u, std::thread::hardware_concurrency());
      for (unsigned i = 0; i < std::min(cores - 1, 4u); ++i)
        threads_.emplace_back([this] { Run(); });
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
  }

  ~DecodePool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      jobs_.clear();
      wake_.notify_all();
    }
    for (auto& t : threads_) t.join();
  }

private:
  void Run() {
    for (;;) {
      std::shared_ptr<Texture::Decoding> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) {
          // A failed decode left SDL's error text in this thread's storage, which SDL frees by
          // itself only for threads it made.
          SDL_TLSCleanup();
          return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (!job->Start()) continue;
      SDL_Surface* surface = nullptr;
      try {
        SDL_Surface* rgba = Decode(*job->bytes, {});
        if (rgba->w == job->width && rgba->h == job->height) {
          surface = Prepare(rgba, job->scale);
          job->opaque = AllOpaque(surface);
        } else {
          SDL_FreeSurface(rgba);
        }
      } catch (const std::exception&) {
        // Decoded again by the texture, which then reports why.
      }
      job->Finish(surface);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Texture::Decoding>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

} // namespace

void Texture::SetDecodeAhead(bool on) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // A page that is not cross-origin isolated has no threads: pictures are decoded as drawn.
  on = false;
#endif
  g_decodeAhead = on;
}

void Texture::SetWaitForDecodes(bool wait) { g_waitForDecodes = wait; }

void Texture::SetReadOnDemand(bool on) { g_readOnDemand = on; }

void Texture::SetDrawScale(float scale) { g_drawScale = scale > 0 && scale < 1 ? scale : 1.0f; }

float Texture::drawScale() { return g_drawScale; }

void Texture::PostDecode() {
  if (!g_decodeAhead || path_.empty()) return;
  std::shared_ptr<const Bytes> bytes;
  try {
    bytes = Encoded();
  } catch (const std::runtime_error&) {
    return; // decoded when drawn, which reports why it cannot be
  }
  ahead_ = std::make_shared<Decoding>();
  ahead_->bytes = std::move(bytes);
  ahead_->width = width_;
  ahead_->height = height_;
  ahead_->scale = g_drawScale;
  DecodePool::Instance().Post(ahead_);
}

namespace {

constexpr size_t kPngHeaderBytes = 33; // the signature and the IHDR chunk

std::runtime_error Unreadable(const std::string& path) {
  return std::runtime_error("Cannot load the image '" + path + "': the file cannot be read");
}

// The first `most` bytes of the regular file at `path` (all of it when it is shorter), and its
// size. One open, one status and one read: a headless start loads some forty pictures this way.
Bytes ReadStart(const std::string& path, size_t most, size_t& size) {
  // Not blocking: a FIFO under a picture's name is refused below rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Unreadable(path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) throw Unreadable(path);
  size = static_cast<size_t>(st.st_size);
  Bytes bytes(std::min(most, size));
  for (size_t got = 0; got < bytes.size();) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Unreadable(path); // cut short since its size was taken
    got += static_cast<size_t>(n);
  }
  return bytes;
}

} // namespace

const std::shared_ptr<const Bytes>& Texture::Encoded() const {
  if (encoded_) return encoded_;
  size_t size = 0;
  encoded_ = std::make_shared<Bytes>(ReadStart(path_, SIZE_MAX, size));
  return encoded_;
}

std::shared_ptr<Texture> Texture::Load(const std::string& path) {
  // Read on demand and not decoded ahead, a picture's header tells its size, and nothing more is
  // read until its pixels are wanted.
  size_t size = 0;
  auto bytes = std::make_shared<Bytes>(
      ReadStart(path, g_readOnDemand && !g_decodeAhead ? kPngHeaderBytes : SIZE_MAX, size));
  const bool whole = bytes->size() == size;
  std::shared_ptr<Texture> texture(new Texture());
  texture->path_ = path;
  std::string stem = path;
  if (auto slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
  if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  texture->name = std::move(stem);
  const bool png = PngSize(*bytes, texture->width_, texture->height_);
  if (whole) texture->encoded_ = std::move(bytes);
  // Other formats are decoded at once: that is how their size is known.
  if (!png) texture->Adopt(Decode(*texture->Encoded(), path));
  if (png) texture->PostDecode();
  return texture;
}

std::shared_ptr<Texture> Texture::FromSurface(SDL_Surface* surface, std::string name) {
  if (!surface) throw std::runtime_error("Cannot make a texture from a null surface");
  std::shared_ptr<Texture> texture(new Texture());
  texture->Adopt(ToRgba(surface));
  texture->name = std::move(name);
  return texture;
}

Texture::Texture() : serial_(g_nextSerial++) {}

void Texture::Adopt(SDL_Surface* surface) {
  surface_ = surface;
  width_ = surface->w;
  height_ = surface->h;
}

Texture::~Texture() {
  // A renderer frees its textures when it goes; only a live one still owns ours.
  if (gpu_ && Renderer2D::IsAlive(gpuOwner_)) SDL_DestroyTexture(gpu_);
  SDL_FreeSurface(surface_);
  // A decode ahead already running frees its own result.
  if (ahead_) ahead_->GiveUp();
}

SDL_Surface* Texture::surface() const {
  // A decode ahead makes the drawn pixels, which may be scaled: these are the picture's own.
  if (!surface_) surface_ = Decode(*Encoded(), path_);
  if (surface_->w != width_ || surface_->h != height_) {
    SDL_FreeSurface(std::exchange(surface_, nullptr));
    throw std::runtime_error("Cannot load the image '" + path_ +
                             "': its pixels do not match the size in its header");
  }
  return surface_;
}

SDL_Texture* Texture::GpuTexture(SDL_Renderer* renderer, uint64_t rendererId) {
  const float want = path_.empty() ? 1.0f : g_drawScale.load();
  if (gpu_ && gpuOwner_ == rendererId) {
    if (want <= gpuScale_ || broken_) return gpu_;
    // Drawn larger than its copy was made for: a sharper one is decoded ahead and taken once
    // ready, the old one drawn until then; without decoding ahead it is made now.
    if (ahead_ && ahead_->scale < want) {
      ahead_->GiveUp();
      ahead_.reset();
    }
    if (!ahead_) PostDecode();
    if (ahead_) {
      bool failed = false;
      SDL_Surface* ready = ahead_->TryTake(failed);
      if (!ready && !failed) return gpu_;
      const bool opaque = ahead_->opaque;
      const float scale = ahead_->scale;
      ahead_.reset();
      if (!ready) return gpu_; // the file gave pixels before: keep them
      SDL_Texture* old = gpu_;
      if (Upload(renderer, ready, opaque)) {
        SDL_DestroyTexture(old);
        gpuScale_ = scale;
      } else {
        gpu_ = old;
      }
      return gpu_;
    }
  }
  if (!gpu_ && !g_waitForDecodes && ahead_ && ahead_->scale >= want && ahead_->Pending())
    return nullptr;
  if (gpu_ && Renderer2D::IsAlive(gpuOwner_)) SDL_DestroyTexture(gpu_);
  gpu_ = nullptr;
  gpuOwner_ = rendererId;
  if (broken_) return nullptr;
  SDL_Surface* prepared = nullptr;
  bool opaque = false;
  float scale = want;
  if (ahead_ && ahead_->scale >= want) {
    prepared = ahead_->Take();
    opaque = ahead_->opaque;
    scale = ahead_->scale;
  } else if (ahead_) {
    ahead_->GiveUp();
  }
  ahead_.reset();
  try {
    if (path_.empty()) {
      prepared = surface_; // a picture made in memory keeps its pixels, and is drawn from them
      opaque = AllOpaque(prepared);
    } else if (!prepared) {
      scale = want;
      surface(); // decoded, and checked against its header; then made the drawn pixels
      prepared = Prepare(std::exchange(surface_, nullptr), want);
      opaque = AllOpaque(prepared);
    }
  } catch (const std::exception& e) {
    broken_ = true;
    Log::Error(e.what());
    return nullptr;
  }
  if (Upload(renderer, prepared, opaque)) gpuScale_ = scale;
  // The renderer's copy is the one drawn; the file as read gives the pixels again if asked.
  if (!path_.empty() && surface_) SDL_FreeSurface(std::exchange(surface_, nullptr));
#ifdef __GLIBC__
  // Decoded on a worker, the pixels went back to that thread's heap, which keeps them.
  if (!path_.empty()) malloc_trim(0);
#endif
  return gpu_;
}

SDL_Texture* Texture::Upload(SDL_Renderer* renderer, SDL_Surface* prepared, bool opaque) {
  gpu_ = SDL_CreateTextureFromSurface(renderer, prepared);
  if (gpu_) {
    // A software renderer copies opaque pictures unblended.
    opaque_ = opaque;
    gpuScaleX_ = static_cast<float>(prepared->w) / static_cast<float>(width_);
    gpuScaleY_ = static_cast<float>(prepared->h) / static_cast<float>(height_);
    SDL_SetTextureBlendMode(gpu_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(gpu_, SDL_ScaleModeLinear);
  }
  if (prepared != surface_) SDL_FreeSurface(prepared);
  return gpu_;
}

} // namespace platform
