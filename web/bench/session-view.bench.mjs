// Render benchmark of the session view on the production build, in Chromium and
// in WebKitGTK (the bare web-view window of bench/native), beside a floor in the
// same page: the same answers parsed by markdown-it into cards of the same
// classes. Each figure is timed on a fresh page until the session is fully shown
// (no Markdown placeholder left in the drawn turns, every chart drawn); the runs
// of the view and of the floor are interleaved. Then, in Chromium, the cost of
// one streamed answer update at that size. Prints figures only.
//
// Usage: node bench/session-view.bench.mjs [rounds]   (default 5; min/median/max)
// WebKitGTK needs a display and build/bench/bare_window: run it inside scripts/test-env.sh
// (QUILLASTRO_BENCH_ENGINES=chromium skips WebKitGTK).
import { loadavg } from 'node:os';
import { chromium } from 'playwright-core';
import { serveSessionViewPage } from './session-view-page/serve.mjs';
import { adaptiveTurn } from './session-view-page/turns.mjs';
import { openWebKitPage } from './webkit.mjs';

const rounds = Math.max(1, Number(process.argv[2]) || 5);
const engines = (process.env.QUILLASTRO_BENCH_ENGINES || 'chromium,webkitgtk').split(',');
const TURNS = 200;
const models = ['gpt-4o', 'claude-sonnet-4-6'];
const words = 'the argument rests on evidence that neither model has yet weighed against its own premise'.split(' ');

/** About `chars` characters of Markdown prose with a list and some emphasis. */
function answer(seed, chars) {
  let text = `## Point ${seed}\n\n`;
  let i = seed;
  while (text.length < chars) {
    text +=
      (i % 11 === 0 ? '**' : '') +
      words[i % words.length] +
      (i % 11 === 0 ? '**' : '') +
      (i % 97 === 0 ? '.\n\n- Risk: a claim\n- Gain: another\n\n' : ' ');
    i += 7;
  }
  return text;
}

function turn(index, text = true) {
  return adaptiveTurn({
    index,
    models,
    texts: models.map((_, i) => (text ? answer(index * 2 + i, 2500) : '')),
    output: { tokens_in: 1500, tokens_out: 600, cost_eur: 0.01, streaming: !text },
    metrics: {
      tokens_in_total_turn: 3000,
      tokens_out_total_turn: 1200,
      tokens_total_turn: 4200,
      cost_eur_turn: 0.02,
      adaptive_metrics: { interaction_depths: [20 + (index % 20), 30 - (index % 15)] },
    },
  });
}

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const spread = (values) => {
  const s = sorted(values);
  return `${s[0].toFixed(0)}/${median(s).toFixed(0)}/${s.at(-1).toFixed(0)}`;
};

const server = await serveSessionViewPage();
const browser = await chromium.launch({
  executablePath: process.env.QUILLASTRO_CHROMIUM || '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ],
});
const webkit = engines.includes('webkitgtk') ? await openWebKitPage(server.url) : null;
const session = { turns: Array.from({ length: TURNS }, (_, i) => turn(i)), selectedModels: models };
const load = [loadavg()[0]];
try {
  const figures = Object.fromEntries(engines.map((e) => [e, { view: [], floor: [], last: {} }]));
  for (let round = 0; round < rounds; round += 1) {
    // Interleaved: the floor first in every other round.
    const order = round % 2 ? ['floor', 'view'] : ['view', 'floor'];
    for (const engine of engines) {
      for (const which of order) {
        const run = which === 'view' ? (s) => window.showSession(s) : (s) => window.showFloor(s);
        let result;
        if (engine === 'chromium') {
          const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
          page.on('pageerror', (error) => console.error('page error:', error.message));
          await page.goto(server.url);
          await page.waitForFunction(() => window.sessionPageReady === true);
          result = await page.evaluate(run, session);
          await page.close();
        } else {
          await webkit.goto(server.url);
          await webkit.waitFor(() => window.sessionPageReady === true);
          result = await webkit.evaluate(run, session);
        }
        if (result?.error) throw new Error(`${engine} ${which}: ${result.error}`);
        figures[engine][which].push(result.ms);
        figures[engine].last[which] = result;
      }
    }
    load.push(loadavg()[0]);
  }
  console.log(
    `Session view, ${TURNS} turns of two ~2,500-character answers, fresh page each run, until fully shown ` +
      `(ms, min/median/max of ${rounds}; load average ${Math.min(...load).toFixed(1)}–${Math.max(...load).toFixed(1)}):`,
  );
  for (const engine of engines) {
    const f = figures[engine];
    const ratios = f.view.map((v, i) => v / f.floor[i]);
    console.log(
      `  ${engine.padEnd(10)} view ${spread(f.view).padStart(16)}   markdown-it floor ${spread(f.floor).padStart(16)}   ` +
        `ratio ${sorted(ratios)[0].toFixed(2)}/${median(ratios).toFixed(2)}/${sorted(ratios).at(-1).toFixed(2)}`,
    );
    console.log(
      `             the view drew ${f.last.view.drawn} answers near the screen (${f.last.view.elements} elements); ` +
        `the floor ${f.last.floor.drawn} answers (${f.last.floor.elements} elements)`,
    );
  }

  // One streamed answer at that size (Chromium, React profiler).
  const provisional = turn(TURNS, false);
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
  await webkit?.close();
  await browser.close();
  await server.close();
}
