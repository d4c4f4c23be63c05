// Running: to a line, through interrupts and faults, and back again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { launch, open, click, settled, shownRegisters, nativeStates, runTool, screenshot, tool } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const setInput = (tab, id, value) => tab.evaluate((i, v) => { document.getElementById(i).value = v; }, id, value);
const text = (tab, id) => tab.$eval(`#${id}`, (e) => e.textContent);

test('run to line 30 shows exactly the expected message stream, 0x00 bytes included', async () => {
  const tab = await open(browser);
  await setInput(tab, 'line-target', '30');
  await click(tab, 'run-to-line');
  await settled(tab);
  assert.equal(await text(tab, 'message-port'), runTool(['expect', '--lines', '30', '--format', 'escaped']));
  assert.equal(await text(tab, 'lines'), '30');
  // It stops just after the line feed that ends line 30, where the tool
  // on the interpreter stops too.
  const run = spawnSync(tool, ['run', '--lines', '30', '--engine', 'interp'], { encoding: 'utf8' });
  assert.match(run.stderr, new RegExp(`after ${await text(tab, 'retired')} instructions`));
  await screenshot(tab, 'after-lines.png');
  assert.deepEqual(tab.errors, []);
});

test('interrupts and faults: the dots are the exceptions taken, the stream is unchanged', async () => {
  const tab = await open(browser);
  await setInput(tab, 'reset-status', '1');
  await click(tab, 'reset');
  const schedule = [];
  for (const [count, what] of [[500, 'irq'], [2000, 'Sys'], [2600, 'irq'], [4100, 'Bp']]) {
    await setInput(tab, 'goto-count', String(count));
    await click(tab, 'goto');
    if (what === 'irq') {
      await click(tab, 'irq');
      schedule.push('--irq-at', String(count));
    } else {
      await tab.select('#fault-kind', what);
      await click(tab, 'fault');
      schedule.push('--fault', `${what}@${count}`);
    }
  }
  await setInput(tab, 'line-target', '30');
  await click(tab, 'run-to-line');
  await settled(tab);
  assert.equal(await text(tab, 'message-port'), runTool(['expect', '--lines', '30', '--format', 'escaped']));
  const dir = mkdtempSync(join(tmpdir(), 'thrice-web-'));
  const irqs = schedule.filter((s, i) => schedule[i - 1] === '--irq-at').join(',');
  const faults = schedule.flatMap((s, i) => (schedule[i - 1] === '--fault' ? ['--fault', s] : []));
  runTool(['run', '--lines', '30', '--status', '1', '--irq-at', irqs, ...faults, '--engine', 'interp',
    '--console', join(dir, 'dots'), '-q'], { stdio: 'ignore' });
  const dots = readFileSync(join(dir, 'dots'), 'utf8');
  assert.equal(await text(tab, 'console-port'), dots);
  assert.equal(dots, '.'.repeat(Number(await text(tab, 'exceptions'))));
  assert.equal(dots.length, 4);
  assert.deepEqual(tab.errors, []);
});

test('step back and go to a count give exactly the states that stepping forward gave', async () => {
  const tab = await open(browser);
  // An interrupt inside the stretch, so that going back crosses an exception.
  await setInput(tab, 'reset-status', '1');
  await click(tab, 'reset');
  await setInput(tab, 'goto-count', '60');
  await click(tab, 'goto');
  await click(tab, 'irq');
  const forward = [await shownRegisters(tab)];
  for (let i = 0; i < 40; i++) {
    await click(tab, 'step');
    forward.push(await shownRegisters(tab));
  }
  for (let i = forward.length - 2; i >= 0; i--) {
    await click(tab, 'back');
    assert.deepEqual(await shownRegisters(tab), forward[i], `back to step ${i}`);
  }
  for (const i of [17, 3, 39, 0]) {
    await setInput(tab, 'goto-count', forward[i].retired);
    await click(tab, 'goto');
    // Going to a count lands on the first point with that count, before
    // any exception taken there.
    const first = forward.find((s) => s.retired === forward[i].retired);
    assert.deepEqual(await shownRegisters(tab), first, `go to count ${forward[i].retired}`);
  }
  // Far back from far ahead: the snapshots make it exact.
  await setInput(tab, 'line-target', '200');
  await click(tab, 'run-to-line');
  await settled(tab);
  await setInput(tab, 'goto-count', '70000');
  await click(tab, 'goto');
  const want = nativeStates(['--status', '1', '--irq-at', '60'], ['c:70000'])[0];
  const got = await shownRegisters(tab);
  for (const k of Object.keys(want)) if (k !== 'events') assert.equal(got[k], want[k], k);
  assert.deepEqual(tab.errors, []);
});

test('pause stops a full-speed run, and clicking a port byte names the instruction that stored it', async () => {
  const tab = await open(browser);
  await click(tab, 'run');
  // Paused once the running page has shown a count; the run has no end of
  // its own, so only the pause ends it.
  await tab.waitForFunction(() => Number(document.getElementById('retired').textContent) > 0, { polling: 20 });
  await click(tab, 'pause');
  await settled(tab);
  assert.match(await text(tab, 'run-state'), /^paused/);
  const retired = Number(await text(tab, 'retired'));
  assert.ok(retired > 0);
  await click(tab, 'reset');
  await setInput(tab, 'line-target', '2');
  await click(tab, 'run-to-line');
  await settled(tab);
  // The 'M' of the banner is the first byte of the stream.
  const clickChar = async (line, nth) => {
    const at = await tab.evaluate((l, k) => {
      const text = document.querySelectorAll('#message-port span[data-first]')[l];
      text.scrollIntoView({ block: 'center' });
      const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
      let node, left = k;
      while ((node = walker.nextNode()) && left >= node.length) left -= node.length;
      const r = document.createRange();
      r.setStart(node, left);
      r.setEnd(node, left + 1);
      const b = r.getBoundingClientRect();
      return { x: b.left + b.width * 0.7, y: b.top + b.height / 2 };
    }, line, nth);
    await tab.mouse.click(at.x, at.y);
    return text(tab, 'byte-info');
  };
  // Line 2 is "\x000000000003\x00: ...": the 0x00 byte written as \x00
  // (four characters, one byte), the digits, the 0x00 again, then ':'.
  assert.match(await clickChar(1, 14), /^byte 0x00 to the message port, stored by instruction \d+/);
  assert.match(await clickChar(1, 17), /^byte 0x00 to the message port/);
  assert.match(await clickChar(1, 18), /^byte 0x3a ':' to the message port/);
  assert.match(await clickChar(1, 13), /^byte 0x33 '3' to the message port/);
  await clickChar(0, 0);
  const info = await text(tab, 'byte-info');
  assert.match(info, /^byte 0x4d 'M' to the message port, stored by instruction 43 at 0x00000084 <msg_puts\+0x1c>: sb v0,4080\(zero\): byte 0x4d 'M' to 0x00000ff0, the message port/);
  assert.deepEqual(tab.errors, []);
});
