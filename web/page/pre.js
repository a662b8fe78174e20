// Runs before the program: the data folder lives in the page's IndexedDB, loaded into the
// in-memory file system before main starts; the page's query gives the program's arguments.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir("/data");
  FS.mount(IDBFS, {}, "/data");
  Module.addRunDependency("fruitmerge-data");
  FS.syncfs(true, function (err) {
    if (err) console.warn("fruitmerge: the saved data could not be loaded: " + err);
    Module.removeRunDependency("fruitmerge-data");
  });
});
if (typeof location !== "undefined" && !Module.arguments) {
  var query = new URLSearchParams(location.search);
  Module.arguments = [];
  // ?collector= first, then the page's own setting; a path is on the page's own origin.
  var mark = document.querySelector('meta[name="fruitmerge-collector"]');
  var collector = query.get("collector") || (mark && mark.content);
  if (collector) Module.arguments.push("--collector", new URL(collector, location.href).href);
  if (query.get("scene")) Module.arguments.push("--scene", query.get("scene"));
  if (query.get("seed")) Module.arguments.push("--seed", query.get("seed"));
  if (query.has("verbose")) Module.arguments.push("--verbose");
}
