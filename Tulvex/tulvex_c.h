/* The kit's C interface, for engines whose native plugins speak C. Every call is safe to make
   with a NULL kit (it does nothing and fails), and no C++ exception leaves it.

     tulvex_options options;
     tulvex_options_init(&options);
     options.app_id = "com.example.mygame";
     options.app_version = "0.3.1";
     options.endpoint = "https://events.example.com/ev";
     options.app_key = "...";
     char error[256];
     tulvex_kit* kit = tulvex_start(&options, error, sizeof error);
     tulvex_event(kit, "tutorial_done", "{\"step\":4,\"skipped\":false}");
     tulvex_flush(kit, 2000);
     tulvex_shutdown(kit, 0);
*/
#ifndef TULVEX_TULVEX_C_H
#define TULVEX_TULVEX_C_H

#include <stddef.h>

#include "Tulvex/TulvexVersion.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tulvex_kit tulvex_kit;

/* Where the kit's frames come from (tulvex::Loop). */
enum {
  TULVEX_LOOP_OWN_THREAD = 0, /* a thread of the kit's own; calls from any thread */
  TULVEX_LOOP_HOST_CALLS = 1  /* the host calls tulvex_tick() once a frame, on its thread */
};

/* Texts are copied by tulvex_start; NULL or "" means the default. */
typedef struct tulvex_options {
  const char* app_id;         /* required: the package name, "com.example.mygame" */
  const char* app_version;    /* required */
  const char* data_folder;    /* default: the platform's data folder for app_id */
  const char* assets_folder;  /* the folder whose Resources/ holds the settings asset */
  const char* settings_asset; /* default "TulvexEventSettingsPrototype" */
  const char* endpoint;       /* replace the asset's values */
  const char* app_key;
  const char* ca_file;
  int offline; /* non-zero: start with the network taken as unreachable */
  int loop;    /* TULVEX_LOOP_OWN_THREAD (default) or TULVEX_LOOP_HOST_CALLS */
} tulvex_options;

/* Fills the defaults. */
void tulvex_options_init(tulvex_options* options);

/* The started kit, or NULL with the reason in `error` (cut to error_size, always ended by a
   zero byte when error_size > 0; `error` may be NULL). One kit per process. */
tulvex_kit* tulvex_start(const tulvex_options* options, char* error, size_t error_size);

/* An event of `type` whose value is the JSON object `properties_json` (NULL for none), its
   members in their order: texts, numbers, true, false, null, lists and objects. 0 when taken,
   -1 when refused (no kit, no type, not a JSON object). */
int tulvex_event(tulvex_kit* kit, const char* type, const char* properties_json);

/* Sends what waits and waits at most timeout_ms for the endpoint to take it: 1 when nothing is
   left waiting, 0 when something is, -1 on no kit. */
int tulvex_flush(tulvex_kit* kit, int timeout_ms);

/* The app going to the background and back. */
void tulvex_pause(tulvex_kit* kit);
void tulvex_resume(tulvex_kit* kit);
/* One frame of the kit (TULVEX_LOOP_HOST_CALLS). */
void tulvex_tick(tulvex_kit* kit);

/* Copies the installation id into `out` (ended by a zero byte); its length, or -1. */
int tulvex_installation_id(tulvex_kit* kit, char* out, size_t out_size);

/* Flushes for at most flush_timeout_ms, stops the kit and frees it; what is not delivered waits
   in the data folder for the next start. NULL does nothing. */
void tulvex_shutdown(tulvex_kit* kit, int flush_timeout_ms);

/* The kit's version, TULVEX_VERSION. */
const char* tulvex_version(void);

#ifdef __cplusplus
}
#endif

#endif
