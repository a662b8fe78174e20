#include "platform/render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/engine/Log.h"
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
  SDL_Surface* decoded = rw ? IMG_Load_RW(rw, 1) : nullptr;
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

} // namespace

struct Texture::Decoding {
  std::shared_ptr<const Bytes> bytes;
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
      IMG_Init(IMG_INIT_PNG);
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
        surface = Decode(*job->bytes, {});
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

std::shared_ptr<Texture> Texture::Load(const std::string& path) {
  const auto unreadable = [&] {
    return std::runtime_error("Cannot load the image '" + path + "': the file cannot be read");
  };
  std::error_code ec;
  uintmax_t size =
      std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
  if (ec || size == 0) throw unreadable();
  auto bytes = std::make_shared<Bytes>(static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size)))
    throw unreadable();
  std::shared_ptr<Texture> texture(new Texture());
  texture->path_ = path;
  std::string stem = path;
  if (auto slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
  if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  texture->name = std::move(stem);
  if (!PngSize(*bytes, texture->width_, texture->height_)) {
    // Other formats are decoded at once: that is how their size is known.
    texture->Adopt(Decode(*bytes, path));
  } else if (g_decodeAhead) {
    texture->ahead_ = std::make_shared<Decoding>();
    texture->ahead_->bytes = bytes;
    DecodePool::Instance().Post(texture->ahead_);
  }
  texture->encoded_ = std::move(bytes);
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
  if (!surface_ && ahead_) {
    surface_ = ahead_->Take();
    ahead_.reset();
  }
  if (!surface_) surface_ = Decode(*encoded_, path_);
  if (surface_->w != width_ || surface_->h != height_) {
    SDL_FreeSurface(std::exchange(surface_, nullptr));
    throw std::runtime_error("Cannot load the image '" + path_ +
                             "': its pixels do not match the size in its header");
  }
  return surface_;
}

SDL_Texture* Texture::GpuTexture(SDL_Renderer* renderer, uint64_t rendererId) {
  if (gpu_ && gpuOwner_ == rendererId) return gpu_;
  if (gpu_ && Renderer2D::IsAlive(gpuOwner_)) SDL_DestroyTexture(gpu_);
  gpu_ = nullptr;
  gpuOwner_ = rendererId;
  if (broken_) return nullptr;
  SDL_Surface* pixels = nullptr;
  try {
    pixels = surface();
  } catch (const std::exception& e) {
    broken_ = true;
    Log::Error(e.what());
    return nullptr;
  }
  gpu_ = SDL_CreateTextureFromSurface(renderer, pixels);
  if (gpu_) {
    // Read while the pixels are at hand: a software renderer copies opaque pictures unblended.
    opaque_ = AllOpaque(pixels);
    SDL_SetTextureBlendMode(gpu_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(gpu_, SDL_ScaleModeLinear);
    // The renderer's copy is the one drawn; the file as read gives the pixels again if asked.
    if (encoded_) {
      SDL_FreeSurface(std::exchange(surface_, nullptr));
#ifdef __GLIBC__
      // Decoded on a worker, the pixels went back to that thread's heap, which keeps them.
      malloc_trim(0);
#endif
    }
  }
  return gpu_;
}

} // namespace platform
