// Opening and scrolling a stored session, on the production build, in Chromium
// and in WebKitGTK (the bare web-view window of bench/native), beside a floor that
// does the same job on the same origin, so on the same stored value:
//
// - Opening: from the click on the session's history row until what is on screen
//   is fully shown (the session's end drawn, no placeholder or busy box in view,
//   every answer in view drawn, the column still). The floor's click reads the
//   same stored value (index and database payload), parses it, and draws the
//   answers of the turns the view shows with markdown-it into cards of the
//   interface's classes and style sheet, in one frame. Also the storage written
//   from the click until 2 s after.
// - Scrolling: the column from top to bottom and back in 120 frames, one step per
//   frame, 2 s after the session was fully shown (the floor: the page holding every
//   answer, 2 s after it was drawn): total stall (time over 16.7 ms per frame),
//   median frame, and the frames that paint a placeholder at the middle of the column.
//
// Pages are loaded afresh for each run; the view's and the floor's runs are
// interleaved, each figure is min/median/max, ratios are of the paired runs.
// Then, in Chromium, the cost of one streamed answer update on the components' page.
//
// Usage: node bench/session-view.bench.mjs [rounds] [turns,...]   (default 5 rounds; 200,500 turns)
// WebKitGTK needs a display and build/bench/bare_window: run it inside scripts/test-env.sh
// (QUILLASTRO_BENCH_ENGINES=chromium skips WebKitGTK).
import { chromium } from 'playwright-core';
import { serveSessionViewPage } from './session-view-page/serve.mjs';
import { adaptiveTurn } from './session-view-page/turns.mjs';
import {
  load,
  median,
  openEngines,
  openFirstRow,
  pause,
  scrollThrough,
  serveInterfaceAndFloor,
  spread,
} from './stored-session.mjs';

const rounds = Math.max(1, Number(process.argv[2]) || 5);
const sizes = (process.argv[3] || '200,500').split(',').map(Number);
const engineNames = (process.env.QUILLASTRO_BENCH_ENGINES || 'chromium,webkitgtk').split(',');
const SCROLL_FRAMES = 120;
const FRAME_MS = 1000 / 60;
const SETTLE_MS = 2000;

// With the service, as the program opens a stored session with it.
const served = await serveInterfaceAndFloor({ withService: true });
const { engines, close } = await openEngines(engineNames, served.floor);
const loads = [load()];

/** The interface, its history listed and its start-up work done, ready for a click on the row. */
async function readyApp(engine) {
  await engine.goto(served.app);
  await engine.waitFor(() => !!document.querySelector('[data-testid=history-row] > button'));
  await pause(SETTLE_MS);
}

async function readyFloor(engine) {
  await engine.goto(served.floor);
  await engine.waitFor(() => window.floorReady === true);
}

/** Progress, on the error stream: a long run tells where it is. */
const note = (...what) => console.error(`[${new Date().toISOString().slice(11, 19)}]`, ...what);

const stall = (durations) => durations.reduce((sum, d) => sum + Math.max(0, d - FRAME_MS), 0);

try {
  for (const turns of sizes) {
    for (const [name, engine] of Object.entries(engines)) {
      note(name, turns, 'turns: storing the session');
      await readyFloor(engine);
      const id = await engine.evaluate((n) => window.storeSessions({ turns: n }), turns);
      // An unmeasured opening warms the caches and tells which turns the view shows.
      await readyApp(engine);
      const { positions, lastTop, error } = await engine.evaluate(openFirstRow, turns - 1);
      if (error) throw new Error(`${name}: ${error}`);
      const figures = {
        name,
        turns,
        positions,
        open: { view: [], floor: [], first: [] },
        scroll: { view: [], floor: [] },
        failed: [],
      };
      let writes = [];
      for (let round = 0; round < rounds; round += 1) {
        let skip = false;
        for (const which of round % 2 ? ['floor', 'view'] : ['view', 'floor']) {
          if (skip) continue;
          note(name, turns, 'turns, round', round, which);
          if (which === 'view') {
            await readyApp(engine);
            const opened = await engine.evaluate(openFirstRow, turns - 1);
            // Told with the figures rather than ending the run: the other pairs still count.
            if (opened.error) {
              note(name, turns, 'turns, round', round, 'view:', opened.error);
              figures.failed.push(opened.error);
              if (figures.open.floor.length > figures.open.view.length) {
                figures.open.floor.pop();
                figures.scroll.floor.pop();
              }
              skip = true;
              continue;
            }
            figures.open.view.push(opened.ms);
            figures.open.first.push(opened.firstMs);
            writes = opened.writes;
            await pause(SETTLE_MS);
            figures.scroll.view.push(await engine.evaluate(scrollThrough, SCROLL_FRAMES));
          } else {
            await readyFloor(engine);
            await engine.evaluate((key, shown, at) => window.armFloor(key, shown, at), id, positions, lastTop);
            await pause(SETTLE_MS);
            const floor = await engine.evaluate(openFirstRow, turns - 1);
            if (floor.error) throw new Error(`${name} floor: ${floor.error}`);
            figures.open.floor.push(floor.ms);
            await readyFloor(engine);
            await engine.evaluate((key) => window.drawWholeFloor(key), id);
            await pause(SETTLE_MS);
            figures.scroll.floor.push(await engine.evaluate(scrollThrough, SCROLL_FRAMES));
          }
        }
        loads.push(load());
      }
      figures.writes = writes;
      // Printed as soon as measured: a later size or engine that fails loses nothing.
      report(figures);
    }
  }
} finally {
  await close();
  await served.close();
}

function report(f) {
  console.log(
    `Stored session of two ~2,500-character answers per turn, opened from its history row and scrolled ` +
      `(min/median/max of ${f.open.view.length} interleaved pairs; load average ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}):`,
  );
  const ratios = f.open.view.map((v, i) => v / f.open.floor[i]);
  console.log(`  ${f.name}, ${f.turns} turns`);
  console.log(
    `    open until fully shown: view ${spread(f.open.view)} ms (first answer ${spread(f.open.first)} ms), ` +
      `floor ${spread(f.open.floor)} ms; ratio ${spread(ratios, 2)} (goal 1.5 or less)`,
  );
  console.log(`      turns on screen, drawn by both: ${f.positions.join(', ')}`);
  console.log(`      storage written by opening: ${f.writes.length === 0 ? 'nothing (goal)' : f.writes.join('; ')}`);
  const stalls = (runs) => runs.map((r) => stall(r.durations));
  const frames = (runs) => runs.map((r) => median(r.durations));
  const viewStall = stalls(f.scroll.view);
  const floorStall = stalls(f.scroll.floor);
  console.log(
    `    scroll top to bottom and back in ${SCROLL_FRAMES} frames: total stall view ${spread(viewStall)} ms, ` +
      `floor ${spread(floorStall)} ms; ratio ${spread(
        viewStall.map((v, i) => v / Math.max(1, floorStall[i])),
        2,
      )} (goal 1.2 or less)`,
  );
  console.log(
    `      median frame view ${spread(frames(f.scroll.view))} ms, floor ${spread(frames(f.scroll.floor))} ms; ` +
      `frames painting a placeholder at the middle: view ${spread(f.scroll.view.map((r) => r.empty))}, ` +
      `floor ${spread(f.scroll.floor.map((r) => r.empty))} (goal 0); column height view ` +
      `${f.scroll.view[0]?.height} px, floor ${f.scroll.floor[0]?.height} px`,
  );
  if (f.failed.length) console.log(`      view runs not fully shown (left out of the pairs): ${f.failed.join('; ')}`);
}

// One streamed answer at the size of a 200-turn session (Chromium, React profiler, the components' page).
if (engineNames.includes('chromium')) {
  const models = ['gpt-4o', 'claude-sonnet-4-6'];
  const words = 'the argument rests on evidence that neither model has yet weighed against its own premise'.split(' ');
  const answer = (seed, chars) => {
    let text = `## Point ${seed}\n\n`;
    for (let i = seed; text.length < chars; i += 7) text += `${words[i % words.length]} `;
    return text;
  };
  const turn = (index, text = true) =>
    adaptiveTurn({
      index,
      models,
      texts: models.map((_, i) => (text ? answer(index * 2 + i, 2500) : '')),
      output: { tokens_in: 1500, tokens_out: 600, cost_eur: 0.01, streaming: !text },
    });
  const session = { turns: Array.from({ length: 200 }, (_, i) => turn(i)), selectedModels: models };
  const server = await serveSessionViewPage();
  const browser = await chromium.launch({
    executablePath: process.env.QUILLASTRO_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
  });
  try {
    const provisional = turn(200, false);
    const answered = JSON.parse(JSON.stringify(provisional));
    answered.cycles[0].steps[0].output_payload.outputs[0] = {
      model_id: models[0],
      response_text: answer(7, 2500),
      tokens_in: 1500,
      tokens_out: 600,
    };
    const updates = [];
    for (let round = 0; round < rounds; round += 1) {
      const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
      await page.goto(server.url);
      await page.waitForFunction(() => window.sessionPageReady === true);
      await page.evaluate((s) => window.renderSession(s), session);
      await page.evaluate((t) => window.streamUpdate(t), provisional);
      updates.push(await page.evaluate((t) => window.streamUpdate(t), answered));
      await page.close();
    }
    const ms = (v) => `${v.toFixed(1)} ms`.padStart(10);
    console.log(`  one streamed answer update, render and layout (Chromium)   ${ms(median(updates.map((u) => u.ms)))}`);
    console.log(
      `    turn list render time of that update (React profiler)     ${ms(median(updates.map((u) => u.actualDuration)))}`,
    );
    console.log(
      `    the same list re-rendered whole, without memoised cards    ${ms(median(updates.map((u) => u.baseDuration)))}`,
    );
  } finally {
    await browser.close();
    await server.close();
  }
}
