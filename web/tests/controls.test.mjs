// The controls that run to somewhere: step over a call, breakpoints set
// by symbol and by a click on a line, the keyboard, and a slow run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open, click, settled, shownRegisters, nativeStates } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const setInput = (tab, id, value) => tab.evaluate((i, v) => { document.getElementById(i).value = v; }, id, value);
const text = (tab, sel) => tab.$eval(sel, (e) => e.textContent);
// The label line above a code line, past the source lines between them.
const labelAbove = (e) => {
  let p = e.previousElementSibling;
  while (p && p.classList.contains('src')) p = p.previousElementSibling;
  return p ? p.textContent : '';
};

function same(got, want, where) {
  for (const k of Object.keys(want)) if (k !== 'events') assert.equal(got[k], want[k], `${where}: ${k}`);
}

test('step over a call stops where stepping through it returns', async () => {
  const over = await open(browser);
  const through = await open(browser);
  for (const tab of [over, through]) {
    await setInput(tab, 'goto-count', '33');
    await click(tab, 'goto');
  }
  // Instruction 34 is the call of msg_puts for the banner.
  assert.match(await over.$eval('#code li.pc', (e) => e.textContent), /jal 68 <msg_puts>/);
  await click(over, 'step-over');
  await settled(over);
  const ret = (await shownRegisters(through)).pc;
  const want = (parseInt(ret, 16) + 8).toString(16).padStart(8, '0');
  do await click(through, 'step'); while ((await shownRegisters(through)).pc !== want);
  assert.deepEqual(await shownRegisters(over), await shownRegisters(through));
  // Not a call: one step.
  await click(over, 'reset');
  await click(over, 'step-over');
  assert.equal(await text(over, '#retired'), '1');
  assert.deepEqual([...over.errors, ...through.errors], []);
});

test('breakpoints by symbol and by a click on a code line', async () => {
  const tab = await open(browser);
  await setInput(tab, 'break-input', 'print_number_line');
  await click(tab, 'break');
  await click(tab, 'run');
  await settled(tab);
  assert.match(await text(tab, '#run-state'), /breakpoint/);
  const first = await shownRegisters(tab);
  same(first, nativeStates([], [`c:${first.retired}`])[0], 'at the breakpoint');
  assert.match(await tab.$eval('#code li.pc', labelAbove), /^print_number_line:/);
  // The next run starts on the breakpoint, runs the instruction and stops
  // there again one number line later.
  await click(tab, 'run');
  await settled(tab);
  const second = await shownRegisters(tab);
  assert.equal(second.pc, first.pc);
  assert.ok(Number(second.retired) > Number(first.retired) + 100);
  // A click on the highlighted line removes it; the run goes on to a
  // breakpoint clicked on the line of msg_putc.
  await tab.click('#code li.pc');
  await setInput(tab, 'mem-address', '');
  const putc = await tab.evaluate(() => {
    const input = document.getElementById('break-input');
    input.value = 'msg_putc';
    document.querySelector('[data-action="break"]').click();
    return document.getElementById('breakpoints').textContent;
  });
  assert.match(putc, /msg_putc/);
  assert.doesNotMatch(putc, /print_number_line/);
  await click(tab, 'run');
  await settled(tab);
  assert.match(await tab.$eval('#code li.pc', labelAbove), /^msg_putc:/);
  assert.deepEqual(tab.errors, []);
});

test('keys step, go back and run to the next line', async () => {
  const tab = await open(browser);
  await tab.focus('body');
  for (const k of ['s', 's', 's', 'b']) await tab.keyboard.press(k);
  assert.equal(await text(tab, '#retired'), '2');
  await tab.keyboard.press('l');
  await settled(tab);
  assert.equal(await text(tab, '#lines'), '1');
  assert.equal(await text(tab, '#message-port'), 'Mult by 3\\r\n');
  assert.deepEqual(tab.errors, []);
});

test('a slow run shows each step, and its state is the native one', async () => {
  const tab = await open(browser);
  await tab.select('#speed', '100');
  // Every count the page shows while it runs, in order.
  await tab.evaluate(() => {
    const retired = document.getElementById('retired');
    window.shownCounts = [];
    new MutationObserver(() => window.shownCounts.push(Number(retired.textContent))).observe(retired, {
      childList: true, characterData: true, subtree: true,
    });
  });
  await click(tab, 'run');
  await tab.waitForFunction(() => Number(document.getElementById('retired').textContent) >= 5, { polling: 'mutation' });
  await click(tab, 'pause');
  await settled(tab);
  const shown = await shownRegisters(tab);
  const n = Number(shown.retired);
  assert.ok(n >= 5, `${n} instructions`);
  // A slow run draws as it goes: the counts on the way are shown, where a
  // run at full speed would jump past them in one slice.
  const counts = await tab.evaluate(() => window.shownCounts);
  assert.ok(new Set(counts.filter((k) => k > 0 && k < 5)).size >= 2, `counts shown on the way: ${counts}`);
  same(shown, nativeStates([], [`c:${n}`])[0], 'after the slow run');
  const history = await tab.$$eval('#history li', (l) => l.length);
  assert.equal(history, Math.min(n, 48));
  assert.deepEqual(tab.errors, []);
});

test('a bad entry in a field gets one message naming it, and the page goes on', async () => {
  const tab = await open(browser);
  for (const [input, value, action, message] of [
    ['goto-count', 'ten', 'goto', "count: 'ten' is not a retired count"],
    ['goto-count', '-3', 'goto', "count: '-3' is not a retired count"],
    ['line-target', '0', 'run-to-line', "line: '0' is not a line number"],
    ['break-input', 'no_such_routine', 'break', "breakpoint: 'no_such_routine' is neither a symbol nor an address"],
    ['reset-status', '0x100000000', 'reset', "Status: '0x100000000' is not a 32-bit value"],
  ]) {
    await setInput(tab, input, value);
    await click(tab, action);
    assert.equal(await text(tab, '#load-error'), message);
    assert.equal(await tab.$eval('#load-error', (e) => e.hidden), false);
    await click(tab, 'step');
    assert.equal(await tab.$eval('#load-error', (e) => e.hidden), true, 'the message goes with the next action');
  }
  assert.equal(await text(tab, '#retired'), '5');
  assert.deepEqual(tab.errors, []);
});

test('going far ahead is a run that arrives exactly, or that pause stops', async () => {
  const tab = await open(browser);
  await setInput(tab, 'goto-count', '3000000');
  await click(tab, 'goto');
  await settled(tab);
  same(await shownRegisters(tab), nativeStates([], ['c:3000000'])[0], 'at count 3000000');
  await setInput(tab, 'goto-count', '1000000000000');
  await click(tab, 'goto');
  assert.match(await text(tab, '#run-state'), /running to count 1000000000000/);
  // Paused once it has shown progress past where it started; far from its
  // target, only the pause ends it.
  await tab.waitForFunction(() => Number(document.getElementById('retired').textContent) > 3000000, { polling: 20 });
  await click(tab, 'pause');
  await settled(tab);
  assert.match(await text(tab, '#run-state'), /^paused/);
  const retired = Number(await text(tab, '#retired'));
  assert.ok(retired > 3000000 && retired < 1000000000000, `paused at ${retired}`);
  assert.deepEqual(tab.errors, []);
});
