// The running game as a browser test sees it through its page: the frames drawn, the program's
// probe (app/web/PageProbe.cpp), and taps where the player sees the buttons.
import { sleep, waitFor } from "./checks.mjs";

export const frames = (page) => page.evaluate(() => (window.Module && Module.fruitmergeGame ? Module.fruitmergeGame.frames : 0));
export const probe = async (page) => JSON.parse(await page.evaluate(() =>
  window.Module && Module._fruitmerge_probe ? Module.UTF8ToString(Module._fruitmerge_probe()) : "{}"));
// A point in the canvas's drawing pixels (y up) in the page's CSS pixels.
export const toPage = (page, point) => page.evaluate(({ x, y }) => {
  const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
  return { x: r.left + (x / c.width) * r.width, y: r.top + (1 - y / c.height) * r.height };
}, point);
export async function tap(page, x, y) {
  await page.touchscreen.touchStart(x, y);
  await sleep(60);
  await page.touchscreen.touchEnd();
}
// Taps the start button once the program shows it; whether a round is then on.
export async function startRound(page, waitForButtonMs = 20000) {
  const state = await waitFor(async () => { const s = await probe(page); return s.startButton ? s : null; }, waitForButtonMs);
  if (!state) return false;
  const at = await toPage(page, state.startButton);
  await tap(page, at.x, at.y);
  return Boolean(await waitFor(async () => (await probe(page)).playing, 10000));
}
