import { serveSessionViewPage } from './session-view-page/serve.mjs';
import { adaptiveTurn } from './session-view-page/turns.mjs';
import { openWebKitPage } from './webkit.mjs';
const models = ['gpt-4o', 'claude-sonnet-4-6'];
const size = Number(process.argv[2] || 1000000);
const text = ('Some words of prose here and there, with **bold** words. '.repeat(20) + '\n\n').repeat(Math.ceil(size / 1200)) + 'END.';
const turn = adaptiveTurn({ index: 0, models, texts: [text, 'short'], output: { tokens_in: 1, tokens_out: 2, cost_eur: 0.01 } });
const server = await serveSessionViewPage();
const page = await openWebKitPage(server.url);
await page.waitFor(() => window.sessionPageReady === true);
await page.evaluate(() => { window.__stall = { max: 0, last: performance.now(), start: performance.now(), gaps: [] }; const tick = () => { const now = performance.now(); const g = now - window.__stall.last; if (g > 60) window.__stall.gaps.push(Math.round(g) + '@' + Math.round(window.__stall.last - window.__stall.start)); window.__stall.max = Math.max(window.__stall.max, g); window.__stall.last = now; setTimeout(tick, 4); }; tick(); });
const r = await page.evaluate((s) => window.showSession(s), { turns: [turn], selectedModels: models });
for (let i = 0; i < 30; i++) { await new Promise((r) => setTimeout(r, 1000)); const busy = await page.evaluate(() => !!document.querySelector('[aria-busy=true]')); if (!busy) break; }
console.log(JSON.stringify(r), JSON.stringify(await page.evaluate(() => window.__stall)));
await page.close(); await server.close();
