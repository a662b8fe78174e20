// The command line the browser benchmarks share: options taken out of the arguments as they are
// read, and the builds left over, each NAME=FOLDER or a folder (build/web when none is given),
// whose runs take turns.
import { join, resolve } from "node:path";

// The value after `name`, taken out of `argv`; `fallback` when it is not there or has no value.
export function takeOption(argv, name, fallback) {
  const i = argv.indexOf(name);
  if (i < 0 || !argv[i + 1]) return fallback;
  const value = argv[i + 1];
  argv.splice(i, 2);
  return value;
}

export function buildsFrom(argv, tree) {
  return (argv.length ? argv : [`this=${join(tree, "build/web")}`]).map((given) => {
    const at = given.indexOf("=");
    return at > 0 ? { name: given.slice(0, at), folder: resolve(given.slice(at + 1)) }
                  : { name: given, folder: resolve(given) };
  });
}
