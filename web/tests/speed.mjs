// Prints the stepper page's speed figures in headless Chromium, beside the
// native interpreter on the same machine: the first paint, instructions a
// second at full speed, how soon pause answers, and the time to run to
// line 1000. Figures, not pass or fail: `scripts/web.sh --speed`.
import { spawnSync } from 'node:child_process';
import { launch, open, click, settled, tool } from './helpers.mjs';

const browser = await launch();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const paints = [];
for (let i = 0; i < 5; i++) {
  const t0 = Date.now();
  const tab = await open(browser);
  const inPage = await tab.evaluate(() => window.thriceReadyAt);
  paints.push({ wall: Date.now() - t0, inPage });
  await tab.close();
}
console.log(`first paint (page opened to image loaded and first instruction shown), median of 5: ` +
  `${median(paints.map((p) => p.inPage)).toFixed(0)} ms after navigation start ` +
  `(${median(paints.map((p) => p.wall))} ms as the driver sees it)`);

const tab = await open(browser);
const rates = [], pauses = [];
for (let i = 0; i < 3; i++) {
  await click(tab, 'reset');
  await click(tab, 'run');
  await new Promise((r) => setTimeout(r, 2000));
  // Until the run has stopped and the page is drawn, and until the frame
  // after that has been laid out and painted.
  const pause = await tab.evaluate(async () => {
    const t = performance.now();
    document.querySelector('[data-action="pause"]').click();
    while (window.thrice.running()) await new Promise((r) => setTimeout(r, 1));
    const drawn = window.thriceLastRun.endedAt - t;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return [drawn, performance.now() - t];
  });
  await settled(tab);
  const run = await tab.evaluate(() => window.thriceLastRun);
  rates.push(run.retired / run.ms / 1000);
  if (process.env.VERBOSE) console.log(run, await tab.evaluate(() => window.thriceRenderTimes));
  pauses.push(pause);
}
console.log(`running at full speed, 2 s each, 3 runs: ${rates.map((r) => r.toFixed(1)).join(', ')} M instructions/s`);
console.log(`pause: stopped and drawn in ${pauses.map((p) => p[0].toFixed(0)).join(', ')} ms, ` +
  `the next frame painted at ${pauses.map((p) => p[1].toFixed(0)).join(', ')} ms`);

const lines = [];
for (let i = 0; i < 3; i++) {
  await click(tab, 'reset');
  await tab.evaluate(() => { document.getElementById('line-target').value = '1000'; });
  await click(tab, 'run-to-line');
  await settled(tab);
  lines.push(await tab.evaluate(() => window.thriceLastRun.ms));
}
console.log(`run to line 1000 (597,000 instructions): ${lines.map((m) => m.toFixed(0)).join(', ')} ms`);

// The tour from a cold open to the first exception entry: the clicks it
// takes and the time the page needs for them (reading is the learner's).
if (await tab.evaluate(() => !!window.thrice.tour)) {
  const cold = Date.now();
  const t2 = await open(browser);
  const opened = Date.now() - cold;
  const stops = await t2.evaluate(() => window.thrice.tour.stops);
  const entry = stops.findIndex((s) => /fault=/.test(s.link) && s.expect && s.expect.exc);
  const pageMs = await t2.evaluate((n) => {
    const t = performance.now();
    document.querySelector('[data-action="tour-start"]').click();
    for (let i = 0; i < n; i++) document.querySelector('[data-action="tour-next"]').click();
    return performance.now() - t;
  }, entry);
  const shown = await t2.$eval('#exception-panel h3', (e) => e.textContent);
  console.log(`tour to the first exception entry (stop ${entry + 1}, "${shown}"): ${entry + 1} clicks, ` +
    `the page ${pageMs.toFixed(0)} ms for them, ${opened} ms to open it cold`);
  await t2.close();
}

// back near reset and far into a run: a restore and a bounded replay.
const backMs = () => tab.evaluate(() => {
  const t = performance.now();
  for (let i = 0; i < 10; i++) window.thrice.actions.back();
  return (performance.now() - t) / 10;
});
const backs = [];
for (const count of [1000, 100_000_000, 1_000_000_000]) {
  await click(tab, 'reset');
  await tab.evaluate((n) => { document.getElementById('goto-count').value = String(n); document.querySelector('[data-action="goto"]').click(); }, count);
  await settled(tab, 600000);
  backs.push(`${(await backMs()).toFixed(1)} ms at count ${count}`);
}
console.log(`back, mean of 10: ${backs.join(', ')}`);
await browser.close();

const n = 100_000_000;
const t = process.hrtime.bigint();
spawnSync(tool, ['run', '--engine', 'interp', '--instructions', String(n), '-q'], { stdio: 'ignore' });
const s = Number(process.hrtime.bigint() - t) / 1e9;
console.log(`native interpreter, same machine: thrice run --engine interp --instructions ${n}: ` +
  `${s.toFixed(2)} s, ${(n / s / 1e6).toFixed(1)} M instructions/s`);
