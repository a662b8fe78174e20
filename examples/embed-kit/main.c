/* embed-kit-c: the kit from C, through tulvex_c.h. The same events as embed-kit, under an app id
   of its own.

     embed-kit-c [--assets DIR] [--data-dir DIR] [--endpoint URL] [--app-id ID] */
#include <stdio.h>
#include <string.h>

#include "Tulvex/tulvex_c.h"

/* Command-line values replace the defaults set here, then one event is sent, flushed and reported.
   The exit code tells the outcome: 0 when the flush returned 1, 1 when the kit did not start or
   the events were not delivered, 2 for an unknown option. */
int main(int argc, char** argv) {
  tulvex_options options;
  tulvex_options_init(&options);
  options.app_id = "com.tulvex.embedkit.c";
  options.app_version = "1.0.0";
  options.assets_folder = EMBED_KIT_ASSETS;
  /* Arguments are read in pairs, name then value; the bound i + 1 < argc keeps argv[i + 1] a real
     argument. */
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--assets") == 0)
      options.assets_folder = argv[i + 1];
    else if (strcmp(argv[i], "--data-dir") == 0)
      options.data_folder = argv[i + 1];
    else if (strcmp(argv[i], "--endpoint") == 0)
      options.endpoint = argv[i + 1];
    else if (strcmp(argv[i], "--app-id") == 0)
      options.app_id = argv[i + 1];
    else {
      fprintf(stderr, "usage: embed-kit-c [--assets DIR] [--data-dir DIR] [--endpoint URL] "
                      "[--app-id ID]\n");
      return 2;
    }
  }
  char error[256];
  tulvex_kit* kit = tulvex_start(&options, error, sizeof error);
  if (!kit) {
    fprintf(stderr, "embed-kit-c: %s\n", error);
    return 1;
  }
  tulvex_event(kit, "embed_kit_c_hello", "{\"from\":\"C\",\"attempt\":1,\"nested\":{\"ok\":true}}");
  int delivered = tulvex_flush(kit, 10000);
  char id[64];
  /* Copied into a local buffer before the shutdown, after which kit is no longer used. */
  tulvex_installation_id(kit, id, sizeof id);
  printf("embed-kit-c: kit %s, installation %s\n", tulvex_version(), id);
  tulvex_shutdown(kit, 0);
  puts(delivered == 1 ? "embed-kit-c: events delivered"
                      : "embed-kit-c: events not delivered; they wait in the data folder");
  return delivered == 1 ? 0 : 1;
}
