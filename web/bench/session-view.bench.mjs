// Render benchmark of the shared session components in Chromium: the time to render
// a 200-turn session (turn cards, metrics panel, adaptive chart) and the cost of one
// streamed answer update at that size. The React profiler's figures for the update
// show whether the turn list re-rendered every card (base) or only the changed one
// (actual). Prints figures only.
//
// Usage: node bench/session-view.bench.mjs [rounds]   (default 5; medians are printed)
import { chromium } from 'playwright-core';
import { serveSessionViewPage } from './session-view-page/serve.mjs';
import { adaptiveTurn } from './session-view-page/turns.mjs';

const rounds = Math.max(1, Number(process.argv[2]) || 5);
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

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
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
try {
  const session = { turns: Array.from({ length: TURNS }, (_, i) => turn(i)), selectedModels: models };
  const provisional = turn(TURNS, false);
  const answered = JSON.parse(JSON.stringify(provisional));
  answered.cycles[0].steps[0].output_payload.outputs[0] = {
    model_id: models[0],
    response_text: answer(7, 2500),
    tokens_in: 1500,
    tokens_out: 600,
  };
  const renders = [];
  const updates = [];
  for (let round = 0; round < rounds; round += 1) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.goto(server.url);
    await page.waitForFunction(() => window.sessionPageReady === true);
    renders.push(await page.evaluate((s) => window.renderSession(s), session));
    // The provisional turn appears, then one model's answer arrives.
    await page.evaluate((t) => window.streamUpdate(t), provisional);
    updates.push(await page.evaluate((t) => window.streamUpdate(t), answered));
    await page.close();
  }
  const ms = (v) => `${v.toFixed(1)} ms`.padStart(10);
  console.log(
    `Session view components in Chromium (median of ${rounds}), ${TURNS} turns of two ~2,500-character answers:`,
  );
  console.log(`  render of the whole session (cards, metrics panel, charts) ${ms(median(renders))}`);
  console.log(`  one streamed answer update, render and layout               ${ms(median(updates.map((u) => u.ms)))}`);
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
