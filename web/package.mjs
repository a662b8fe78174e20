// Makes the folder a web server hands out from what emscripten built: the program, its wasm and
// its packed data under names that carry a hash of their content (so a browser may keep them for
// good), the page that names them, the web app manifest and its icons, and the service worker that
// keeps the game for offline play. Every text and binary file also gets a .gz and a .br beside it,
// so a server sends the compressed bytes without compressing on each request.
//
// What the first screen needs comes first: the page shows a picture of the game's start screen at
// once (--poster, carried inside the page), and the sounds, most of the bytes, are files of their own that the page loads
// after the game's first frame (--sounds).
//
//   node web/package.mjs BUILT_DIR PAGE_DIR ICON_DIR OUT_DIR [--sounds DIR] [--poster FILE]
// BUILT_DIR holds fruitmerge.js, .wasm and .data; PAGE_DIR index.html and sw.js; ICON_DIR the
// asset generator's hicolor icons (hicolor/NxN/apps/*.png); DIR the game's sounds (*.wav, read
// by the game from /assets/Audio); FILE the start screen's picture (.webp or .png).
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const args = process.argv.slice(2);
const named = {};
for (const name of ["--sounds", "--poster"]) {
  const at = args.indexOf(name);
  if (at >= 0) {
    named[name] = args[at + 1];
    args.splice(at, 2);
  }
}
const [built, pageDir, iconDir, out] = args;
if (!out || Object.values(named).some((v) => !v)) {
  console.error("usage: node web/package.mjs BUILT_DIR PAGE_DIR ICON_DIR OUT_DIR [--sounds DIR] [--poster FILE]");
  process.exit(2);
}

const hashOf = (bytes) => createHash("sha256").update(bytes).digest("hex").slice(0, 12);
const hashed = (name, bytes) => name.replace(/\.([a-z]+)$/, `.${hashOf(bytes)}.$1`);

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

// The program's three files, renamed by content.
const files = {};
const sizes = {};
for (const name of ["fruitmerge.js", "fruitmerge.wasm", "fruitmerge.data"]) {
  const bytes = readFileSync(join(built, name));
  files[name] = hashed(name, bytes);
  sizes[name] = bytes.length;
  writeFileSync(join(out, files[name]), bytes);
}

// The sounds, each under its own hashed name, smallest first (the page asks for them in this
// order, so the short effects come before the long music), and where the game reads each.
const sounds = [];
if (named["--sounds"]) {
  for (const name of readdirSync(named["--sounds"]).filter((f) => f.endsWith(".wav")).sort()) {
    const bytes = readFileSync(join(named["--sounds"], name));
    const file = hashed(name, bytes);
    writeFileSync(join(out, file), bytes);
    sounds.push({ file, path: `/assets/Audio/${name}`, size: bytes.length });
  }
  sounds.sort((a, b) => a.size - b.size || a.path.localeCompare(b.path));
}
// The start screen's picture goes inside the page: it arrives with the page's own bytes, before the
// program's files are asked for, instead of sharing the link with them.
let poster = null;
if (named["--poster"]) {
  const type = named["--poster"].endsWith(".png") ? "image/png" : "image/webp";
  poster = `data:${type};base64,${readFileSync(named["--poster"]).toString("base64")}`;
}

// The icons the manifest names: the asset generator's largest sizes (an installable app needs
// one of at least 144 px).
const icons = [];
for (const size of [192, 256, 512]) {
  const from = join(iconDir, "hicolor", `${size}x${size}`, "apps");
  let png;
  try {
    png = readdirSync(from).find((f) => f.endsWith(".png"));
  } catch {
    continue;
  }
  if (!png) continue;
  const bytes = readFileSync(join(from, png));
  const name = hashed(`icon-${size}.png`, bytes);
  copyFileSync(join(from, png), join(out, name));
  icons.push({ src: name, sizes: `${size}x${size}`, type: "image/png", purpose: "any" });
}
if (!icons.some((i) => parseInt(i.sizes, 10) >= 144)) {
  console.error(`web/package.mjs: no icon of 144 px or more in ${iconDir}`);
  process.exit(1);
}

const manifest = {
  name: "Fruit Merge",
  short_name: "Fruit Merge",
  description: "Drop fruits, merge two of a kind into a bigger one, keep the pile below the line.",
  start_url: "./",
  scope: "./",
  display: "standalone",
  orientation: "portrait",
  background_color: "#f6e7c8",
  theme_color: "#f6e7c8",
  icons,
};
const manifestText = JSON.stringify(manifest, null, 2) + "\n";
const manifestName = hashed("manifest.webmanifest", Buffer.from(manifestText));
writeFileSync(join(out, manifestName), manifestText);

// The page: its script, manifest and icon by their hashed names, and the sizes the loading bar
// counts (the wasm and the data, as decoded).
let page = readFileSync(join(pageDir, "index.html"), "utf8");
const build = { files, sizes, manifest: manifestName, icon: icons[0].src, sounds };
page = page
  .replace("/*FRUITMERGE_BUILD*/null", JSON.stringify(build))
  .replace('href="manifest.webmanifest"', `href="${manifestName}"`)
  .replace('href="icon.png"', `href="${icons[0].src}"`)
  .replace('src="fruitmerge.js"', `src="${files["fruitmerge.js"]}"`)
  .replace('href="fruitmerge.wasm"', `href="${files["fruitmerge.wasm"]}"`)
  .replace('href="fruitmerge.data"', `href="${files["fruitmerge.data"]}"`);
// Without a picture the page keeps its plain background while it loads.
page = poster ? page.replace('src="start.webp"', `src="${poster}"`)
              : page.replace(/<img id="poster"[^>]*>\n?/, "");
const expected = [files["fruitmerge.js"], files["fruitmerge.wasm"], files["fruitmerge.data"], manifestName];
if (poster) expected.push(poster.slice(0, 64));
for (const needed of expected) {
  if (!page.includes(needed)) {
    console.error(`web/package.mjs: index.html has no place for ${needed}`);
    process.exit(1);
  }
}
writeFileSync(join(out, "index.html"), page);

// The service worker keeps this build's files; its own text changes with every build (the
// version below), which is how a browser learns that a new build is served.
const version = hashOf(Buffer.from(JSON.stringify({ build, page })));
// The icons stay out: the browser fetches them itself when it installs the app.
const keep = ["./", ...Object.values(files), manifestName, ...sounds.map((s) => s.file)];
let worker = readFileSync(join(pageDir, "sw.js"), "utf8");
worker = worker
  .replace('"FRUITMERGE_VERSION"', JSON.stringify(version))
  .replace("/*FRUITMERGE_FILES*/[]", JSON.stringify(keep));
if (!worker.includes(version)) {
  console.error("web/package.mjs: sw.js has no place for the build's version");
  process.exit(1);
}
writeFileSync(join(out, "sw.js"), worker);

// Compressed copies, kept only where they save something.
let raw = 0, br = 0;
for (const name of readdirSync(out)) {
  const path = join(out, name);
  if (!statSync(path).isFile() || name.endsWith(".png")) continue;
  const bytes = readFileSync(path);
  const gz = gzipSync(bytes, { level: 9 });
  const brotli = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  });
  if (gz.length < bytes.length) writeFileSync(`${path}.gz`, gz);
  if (brotli.length < bytes.length) writeFileSync(`${path}.br`, brotli);
  raw += bytes.length;
  br += Math.min(brotli.length, bytes.length);
}
console.error(`web: ${(raw / 1048576).toFixed(2)} MB as built, ${(br / 1048576).toFixed(2)} MB with brotli`);
