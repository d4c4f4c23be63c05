// The page's registers against the board library on the host, after the
// same number of steps: the first instructions one by one (the first call,
// its delay slot, a taken branch's delay slot, the first port byte), an
// interrupt whose victim sits in a delay slot, an injected fault, the RFE
// that ends each, and a point far into the run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open, click, shownRegisters, nativeStates, screenshot, REG_NAMES } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const FIELDS = [...REG_NAMES, 'hi', 'lo', 'pc', 'npc', 'status', 'cause', 'epc', 'badvaddr', 'retired'];

function same(got, want, where) {
  for (const f of FIELDS) assert.equal(got[f], want[f], `${where}: ${f} is ${got[f]} on the page, ${want[f]} natively`);
}

// Steps the page one event at a time from where it is and compares after
// each with the native state at the same event number.
async function stepAndCompare(tab, options, from, to) {
  const want = nativeStates(options, Array.from({ length: to - from }, (_, i) => `e:${from + i + 1}`));
  for (let i = 0; i < want.length; i++) {
    await click(tab, 'step');
    same(await shownRegisters(tab), want[i], `${options.join(' ')} after ${from + i + 1} events`);
  }
}

async function setInput(tab, id, value) {
  await tab.evaluate((i, v) => { document.getElementById(i).value = v; }, id, value);
}

test('the first 80 instructions, step by step, equal the native machine', async () => {
  const tab = await open(browser);
  same(await shownRegisters(tab), nativeStates([], ['e:0'])[0], 'at reset');
  await stepAndCompare(tab, [], 0, 80);
  assert.deepEqual(tab.errors, []);
});

test('an interrupt whose victim sits in a delay slot, its handler and the return', async () => {
  const tab = await open(browser);
  await setInput(tab, 'reset-status', '1');
  await click(tab, 'reset');
  await setInput(tab, 'goto-count', '47');
  await click(tab, 'goto');
  same(await shownRegisters(tab), nativeStates(['--status', '1'], ['c:47'])[0], 'at count 47');
  await click(tab, 'irq');
  same(await shownRegisters(tab), nativeStates(['--status', '1', '--irq-at', '47'], ['c:47'])[0], 'the request made');
  const events = Number(await tab.$eval('#events', (e) => e.textContent));
  await stepAndCompare(tab, ['--status', '1', '--irq-at', '47'], events, events + 1);
  await screenshot(tab, 'exception-entry.png');
  await stepAndCompare(tab, ['--status', '1', '--irq-at', '47'], events + 1, events + 12);
  assert.deepEqual(tab.errors, []);
});

test('faults injected at the next instruction, of several kinds', async () => {
  for (const [kind, at] of [['Sys', 120], ['AdEL', 43], ['Ov', 2000], ['RI', 7]]) {
    const tab = await open(browser);
    await setInput(tab, 'goto-count', String(at));
    await click(tab, 'goto');
    await tab.select('#fault-kind', kind);
    await click(tab, 'fault');
    const events = Number(await tab.$eval('#events', (e) => e.textContent));
    await stepAndCompare(tab, ['--fault', `${kind}@${at}`], events, events + 10);
    assert.deepEqual(tab.errors, []);
    await tab.close();
  }
});

test('far into the run, by going to a count and by the link that names it', async () => {
  const tab = await open(browser);
  const want = nativeStates([], ['c:250000', 'c:250001'])[0];
  await setInput(tab, 'goto-count', '250000');
  await click(tab, 'goto');
  same(await shownRegisters(tab), want, 'at count 250000');
  const linked = await open(browser, '#count=250000');
  same(await shownRegisters(linked), want, 'opened at #count=250000');
  assert.deepEqual([...tab.errors, ...linked.errors], []);
});
