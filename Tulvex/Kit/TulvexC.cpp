// The C interface over the front door: every call catches what the kit throws.
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>

#include "Tulvex/Tulvex.h"
#include "Tulvex/tulvex_c.h"
#include "platform/engine/Log.h"

// Owns one handle of the kit: allocated by tulvex_start, freed by tulvex_shutdown.
struct tulvex_kit {
  tulvex::Kit kit;
};

namespace {

// A std::string must not be built from a null pointer, so NULL becomes the empty text.
std::string Text(const char* text) { return text ? text : ""; }

// Cuts the text to fit and always ends it: "abcdef" into 4 bytes gives "abc" and the zero byte. A
// null or zero-sized buffer is left alone.
void CopyOut(const std::string& text, char* out, size_t size) {
  if (!out || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

tulvex::Property PropertyOf(const nlohmann::ordered_json& value) {
  switch (value.type()) {
  case nlohmann::ordered_json::value_t::string:
    return tulvex::Property(value.get<std::string>());
  case nlohmann::ordered_json::value_t::boolean:
    return tulvex::Property(value.get<bool>());
  case nlohmann::ordered_json::value_t::number_integer:
    return tulvex::Property(value.get<long long>());
  case nlohmann::ordered_json::value_t::number_unsigned:
    // The parser stores whole numbers without a minus sign as unsigned, so a plain 4 arrives here.
    // Up to INT64_MAX it stays whole; 9223372036854775808 is one too many and becomes a double,
    // which may round larger values.
    if (value.get<unsigned long long>() <= static_cast<unsigned long long>(INT64_MAX))
      return tulvex::Property(static_cast<long long>(value.get<unsigned long long>()));
    return tulvex::Property(value.get<double>());
  case nlohmann::ordered_json::value_t::number_float:
    return tulvex::Property(value.get<double>());
  case nlohmann::ordered_json::value_t::null:
    return tulvex::Property();
  default:
    // Lists and objects are passed on as JSON text. With `replace`, bytes that are not UTF-8 do
    // not make dump throw.
    return tulvex::Property::Json(
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
}

// Passes on the call's own int, or logs the error under the name `what` and returns -1. Calls with
// no result use `, 0` to supply the int.
template <class F> int Guarded(const char* what, F&& call) {
  try {
    return call();
  } catch (const std::exception& e) {
    platform::Log::Error(std::string("[Tulvex] ") + what + ": " + e.what());
  } catch (...) {
    platform::Log::Error(std::string("[Tulvex] ") + what + ": an unknown error");
  }
  return -1;
}

} // namespace

extern "C" {

void tulvex_options_init(tulvex_options* options) {
  if (!options) return;
  std::memset(options, 0, sizeof *options);
  options->loop = TULVEX_LOOP_OWN_THREAD;
}

tulvex_kit* tulvex_start(const tulvex_options* options, char* error, size_t error_size) {
  // Emptied first, so that a successful start does not leave old text in the caller's buffer.
  CopyOut("", error, error_size);
  if (!options) {
    CopyOut("no options", error, error_size);
    return nullptr;
  }
  try {
    tulvex::Options o;
    o.appId = Text(options->app_id);
    o.appVersion = Text(options->app_version);
    o.dataFolder = Text(options->data_folder);
    o.assetsFolder = Text(options->assets_folder);
    // Assigned only when given, because Options already holds a default name that an empty text
    // would overwrite.
    if (options->settings_asset && *options->settings_asset)
      o.settingsAsset = options->settings_asset;
    o.endpoint = Text(options->endpoint);
    o.appKey = Text(options->app_key);
    o.caFile = Text(options->ca_file);
    o.offline = options->offline != 0;
    // Checked before Start, so a bad value changes no process-wide setting; the message reaches
    // `error` through the catch below.
    if (options->loop != TULVEX_LOOP_OWN_THREAD && options->loop != TULVEX_LOOP_HOST_CALLS)
      throw std::invalid_argument("[Tulvex] loop must be TULVEX_LOOP_OWN_THREAD or "
                                  "TULVEX_LOOP_HOST_CALLS");
    o.loop =
        options->loop == TULVEX_LOOP_HOST_CALLS ? tulvex::Loop::HostCalls : tulvex::Loop::OwnThread;
    auto* kit = new tulvex_kit{tulvex::Start(o)};
    return kit;
  } catch (const std::exception& e) {
    CopyOut(e.what(), error, error_size);
  } catch (...) {
    CopyOut("an unknown error", error, error_size);
  }
  return nullptr;
}

int tulvex_event(tulvex_kit* kit, const char* type, const char* properties_json) {
  if (!kit || !type || !*type) return -1;
  return Guarded("tulvex_event", [&] {
    tulvex::Properties properties;
    if (properties_json && *properties_json) {
      // In the text's own order: the plain parser would sort the members.
      nlohmann::ordered_json parsed =
          nlohmann::ordered_json::parse(properties_json, nullptr, false);
      // With exceptions turned off, the parser reports bad text as a discarded value. Valid JSON
      // that is not an object, such as [1], is refused as well.
      if (parsed.is_discarded() || !parsed.is_object())
        throw std::invalid_argument("the properties are not a JSON object");
      for (auto& [name, value] : parsed.items()) properties.emplace_back(name, PropertyOf(value));
    }
    kit->kit.SendEvent(type, properties);
    return 0;
  });
}

int tulvex_flush(tulvex_kit* kit, int timeout_ms) {
  if (!kit) return -1;
  return Guarded("tulvex_flush", [&] {
    // A negative timeout counts as 0. An exception gives -1, which keeps it apart from the 0 for
    // events still waiting.
    return kit->kit.Flush(std::chrono::milliseconds(std::max(timeout_ms, 0))) ? 1 : 0;
  });
}

void tulvex_pause(tulvex_kit* kit) {
  if (kit) Guarded("tulvex_pause", [&] { return kit->kit.Pause(), 0; });
}

void tulvex_resume(tulvex_kit* kit) {
  if (kit) Guarded("tulvex_resume", [&] { return kit->kit.Resume(), 0; });
}

void tulvex_tick(tulvex_kit* kit) {
  if (kit) Guarded("tulvex_tick", [&] { return kit->kit.Tick(), 0; });
}

// Returns the full length even when the copy is cut: a 36-character id with an out_size of 16
// copies 15 characters and returns 36. A result of out_size or more therefore means a cut, and a
// NULL `out` just asks for the length.
int tulvex_installation_id(tulvex_kit* kit, char* out, size_t out_size) {
  if (!kit) return -1;
  return Guarded("tulvex_installation_id", [&] {
    const std::string id = kit->kit.installationId();
    CopyOut(id, out, out_size);
    return static_cast<int>(id.size());
  });
}

void tulvex_shutdown(tulvex_kit* kit, int flush_timeout_ms) {
  if (!kit) return;
  Guarded("tulvex_shutdown", [&] {
    kit->kit.Shutdown(std::chrono::milliseconds(std::max(flush_timeout_ms, 0)));
    return 0;
  });
  // Outside Guarded, so the handle is freed even when Shutdown throws. The pointer must not be
  // used again afterwards, not even for a second shutdown.
  delete kit;
}

const char* tulvex_version(void) { return TULVEX_VERSION; }

} // extern "C"
