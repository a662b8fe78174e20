// What the browser tests share: a line per check with the seconds since the start, the failed
// checks collected for the exit status, and waiting for a condition within a time.
export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export function checks(name) {
  const begun = Date.now();
  const failures = [];
  const say = (text) => console.log(`${name} [${((Date.now() - begun) / 1000).toFixed(1)} s] ${text}`);
  const check = (ok, what) => {
    say(`${ok ? "ok  " : "FAIL"} ${what}`);
    if (!ok) failures.push(what);
    return ok;
  };
  return { say, check, failures };
}

// Waits until `probe` gives a true value (a probe that throws counts as not yet), at most `ms`;
// returns the last value.
export async function waitFor(probe, ms, every = 100) {
  const until = Date.now() + ms;
  let value;
  while (Date.now() < until) {
    value = await probe().catch(() => null);
    if (value) return value;
    await sleep(every);
  }
  return value;
}
