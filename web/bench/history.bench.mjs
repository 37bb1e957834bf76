// The history with 1,000 stored sessions, on the production build, in Chromium and
// in WebKitGTK (the bare web-view window of bench/native):
//
// - Start to usable: from navigation start to the first frame showing the strategy
//   screen and the history's rows, beside the same interface with an empty history
//   (the same files on another origin, whose storage holds no session); loads
//   interleaved, ratios of the paired loads.
// - "Show more": from each click to the first frame showing its five new rows, every
//   click until the whole list is shown; the next click comes 150 ms after that
//   frame, as a person's would at the earliest.
//
// Prints min/median/max with the load average. With QUILLASTRO_BENCH_BEFORE set to
// an earlier build of the interface (a copy of web/dist), that build is measured
// too, interleaved with this one, each on origins of its own.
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
function showEveryRow(gapMs) {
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
      return new Promise((wait) => setTimeout(wait, gapMs)).then(next);
    });
  };
  return next();
}

const CLICK_GAP_MS = 150;
const before = process.env.QUILLASTRO_BENCH_BEFORE;
const served = await serveInterfaceAndFloor({ headScript: USABLE, origins: 2, builds: before ? [before] : [] });
// Each build measured: its origin with the sessions stored and its origin with none.
const builds = [{ name: before ? 'this build' : '', origins: served.origins }];
if (before) builds.push({ name: `before (${before})`, origins: served.built[0] });
const { engines, close } = await openEngines(engineNames, served.origins[0].floor);
const loads = [load()];

async function usableMs(engine, origin) {
  await engine.goto(origin.app);
  await engine.waitFor(() => window.__usableMs !== undefined);
  return engine.evaluate(() => window.__usableMs);
}

async function showMore(engine, origin) {
  await engine.goto(origin.app);
  await engine.waitFor(() => !!document.querySelector('[data-testid=history-show-more]'));
  await pause(2000);
  const began = Date.now();
  const shown = await engine.evaluate(showEveryRow, CLICK_GAP_MS);
  loads.push(load());
  return { ...shown, wall: Date.now() - began };
}

try {
  const results = [];
  for (const [name, engine] of Object.entries(engines)) {
    for (const { origins } of builds) {
      for (const [origin, count] of [
        [origins[0], sessions],
        [origins[1], 0],
      ]) {
        await engine.goto(origin.floor);
        await engine.waitFor(() => window.floorReady === true);
        await engine.evaluate((n) => window.storeSessions({ turns: 0, others: n }), count);
      }
      // One unmeasured load of each warms the caches.
      await usableMs(engine, origins[0]);
      await usableMs(engine, origins[1]);
    }
    const runs = builds.map(() => ({ start: { full: [], empty: [] }, shown: [] }));
    for (let round = 0; round < rounds; round += 1) {
      const order = builds.map((_, b) => b);
      if (round % 2) order.reverse();
      for (const b of order) {
        const [full, empty] = builds[b].origins;
        for (const which of round % 2 ? ['empty', 'full'] : ['full', 'empty'])
          runs[b].start[which].push(await usableMs(engine, which === 'full' ? full : empty));
      }
      loads.push(load());
    }
    // Every row shown once per build, and once more in the other order when two builds are compared.
    const passes = builds.length > 1 ? [0, 1, 1, 0] : [0];
    for (const b of passes) runs[b].shown.push(await showMore(engine, builds[b].origins[0]));
    results.push({ name, runs });
  }

  console.log(
    `History of ${sessions} stored sessions (min/median/max; load average ` +
      `${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}):`,
  );
  for (const { name, runs } of results) {
    console.log(`  ${name}`);
    runs.forEach(({ start, shown }, b) => {
      if (builds[b].name) console.log(`   ${builds[b].name}`);
      const ratios = start.full.map((v, i) => v / start.empty[i]);
      console.log(
        `    start to usable: ${spread(start.full)} ms, with an empty history ${spread(start.empty)} ms; ` +
          `ratio ${spread(ratios, 2)} (goal 1.1 or less; ${rounds} interleaved pairs)`,
      );
      const t = shown.flatMap((pass) => pass.times);
      const rows = shown[0].rows;
      const firsts = shown
        .map((pass) =>
          pass.times
            .slice(0, 3)
            .map((v) => v.toFixed(0))
            .join('/'),
        )
        .join(', ');
      console.log(
        `    "show more", ${shown.length} × ${shown[0].times.length} clicks to show all ${rows} rows: ` +
          `${spread(t)} ms per click (first three of each pass ${firsts} ms; goal 50 ms or less each), ` +
          `${(shown.reduce((sum, pass) => sum + pass.wall, 0) / 1000).toFixed(1)} s in all; ` +
          `clicks over 50 ms: ${t.filter((v) => v > 50).length} of ${t.length}`,
      );
    });
  }
} finally {
  await close();
  await served.close();
}
