// The history with 1,000 stored sessions, on the production build, in Chromium and
// in WebKitGTK (the bare web-view window of bench/native):
//
// - Start to usable: from navigation start to the first frame showing the strategy
//   screen and the history's rows, beside the same interface with an empty history
//   (the same files on another origin, whose storage holds no session); loads
//   interleaved, ratios of the paired loads.
// - "Show more": from each click to the first frame showing its five new rows, every
//   click until the whole list is shown.
//
// Prints min/median/max with the load average.
//
// Usage: node bench/history.bench.mjs [rounds] [sessions]   (default 5 rounds; 1000 sessions)
// WebKitGTK needs a display and build/bench/bare_window: run it inside scripts/test-env.sh
// (QUILLASTRO_BENCH_ENGINES=chromium skips WebKitGTK).
import { load, openEngines, pause, serveInterfaceAndFloor, spread } from './stored-session.mjs';

const rounds = Math.max(1, Number(process.argv[2]) || 5);
const sessions = Math.max(10, Number(process.argv[3]) || 1000);
const engineNames = (process.env.QUILLASTRO_BENCH_ENGINES || 'chromium,webkitgtk').split(',');

// Runs before the interface's scripts: notes the first frame that shows the strategy screen and the history.
const USABLE = `(function () {
  var check = function () {
    var screen = document.querySelector('main[data-strategy] > :not([role="status"])');
    var history = document.querySelector('[data-testid="history-row"], [data-testid="history-empty"]');
    if (screen && history) window.__usableMs = performance.now();
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
})();`;

/** Clicks "show more" until every row is shown; the ms from each click to the frame showing its rows. */
function showEveryRow() {
  const rows = () => document.querySelectorAll('[data-testid=history-row]').length;
  const times = [];
  const next = () => {
    const button = document.querySelector('[data-testid=history-show-more]');
    if (!button) return Promise.resolve({ times, rows: rows() });
    const before = rows();
    const start = performance.now();
    button.click();
    return new Promise((done) => {
      const check = () => {
        if (rows() > before) setTimeout(done, 0);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    }).then(() => {
      times.push(performance.now() - start);
      return next();
    });
  };
  return next();
}

const served = await serveInterfaceAndFloor({ headScript: USABLE, origins: 2 });
const [full, empty] = served.origins;
const { engines, close } = await openEngines(engineNames, full.floor);
const loads = [load()];

async function usableMs(engine, origin) {
  await engine.goto(origin.app);
  await engine.waitFor(() => window.__usableMs !== undefined);
  return engine.evaluate(() => window.__usableMs);
}

try {
  const results = [];
  for (const [name, engine] of Object.entries(engines)) {
    for (const [origin, count] of [
      [full, sessions],
      [empty, 0],
    ]) {
      await engine.goto(origin.floor);
      await engine.waitFor(() => window.floorReady === true);
      await engine.evaluate((n) => window.storeSessions({ turns: 0, others: n }), count);
    }
    // One unmeasured load of each warms the caches.
    await usableMs(engine, full);
    await usableMs(engine, empty);
    const start = { full: [], empty: [] };
    for (let round = 0; round < rounds; round += 1) {
      for (const which of round % 2 ? ['empty', 'full'] : ['full', 'empty'])
        start[which].push(await usableMs(engine, which === 'full' ? full : empty));
      loads.push(load());
    }
    await engine.goto(full.app);
    await engine.waitFor(() => !!document.querySelector('[data-testid=history-show-more]'));
    await pause(2000);
    const began = Date.now();
    const shown = await engine.evaluate(showEveryRow);
    results.push({ name, start, shown, wall: Date.now() - began });
    loads.push(load());
  }

  console.log(
    `History of ${sessions} stored sessions (min/median/max; load average ` +
      `${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}):`,
  );
  for (const { name, start, shown, wall } of results) {
    const ratios = start.full.map((v, i) => v / start.empty[i]);
    console.log(`  ${name}`);
    console.log(
      `    start to usable: ${spread(start.full)} ms, with an empty history ${spread(start.empty)} ms; ` +
        `ratio ${spread(ratios, 2)} (goal 1.1 or less; ${rounds} interleaved pairs)`,
    );
    const t = shown.times;
    console.log(
      `    "show more", ${t.length} clicks to show all ${shown.rows} rows: ${spread(t)} ms per click ` +
        `(first ${t[0].toFixed(0)} ms, last ${t.at(-1).toFixed(0)} ms; goal 50 ms or less each), ` +
        `${(wall / 1000).toFixed(1)} s in all; clicks over 50 ms: ${t.filter((v) => v > 50).length}`,
    );
  }
} finally {
  await close();
  await served.close();
}
