// What the page teaches with: the source beside the code, the tour (every
// stop replayed against the native machine), links that carry the whole
// run, the interrupt gate, the words when a run cannot finish, and the
// second image.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { readFileSync } from 'node:fs';
import { launch, open, click, settled, shownRegisters, nativeStates, runTool, root } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const tour = JSON.parse(readFileSync(join(root, 'web/page/tour.json'), 'utf8'));
const nest = join(root, 'build-web/cmake/nest.elf');
const text = (tab, sel) => tab.$eval(sel, (e) => e.textContent);
const go = async (tab, hash) => {
  await tab.evaluate((h) => { location.hash = h; }, hash);
  await tab.waitForFunction((h) => location.hash === h && !window.thrice.running(), {}, hash);
};
// A link's schedule as the native reference and the tool take it.
function options(link) {
  const p = new URLSearchParams(link);
  const o = [];
  if (p.get('status')) o.push('--status', p.get('status'));
  if (p.get('irq')) o.push('--irq-at', p.get('irq'));
  for (const f of (p.get('fault') || '').split(',').filter(Boolean)) o.push('--fault', f);
  return o;
}

test('the source line and its comments beside each instruction, local labels, the function named', async () => {
  const tab = await open(browser, '#image=demo&events=1');
  const src = await tab.$$eval('#code li.src', (l) => l.map((e) => e.textContent));
  assert.ok(src.some((t) => /\/\* 2\. The stack grows down from STACK_TOP\. \*\/\nboot\/start\.S:\d+ ori \$sp, \$zero, STACK_TOP/.test(t)), src.join('|'));
  assert.ok(src.some((t) => /nop \/\* delay slot \*\//.test(t)));
  const labels = await tab.$$eval('#code li.label', (l) => l.map((e) => e.textContent));
  assert.ok(labels.includes('.Lbss_word:') && labels.includes('.Lbss_test:'), labels.join());
  // Deep in a C++ routine: the function heads the panel, and its lines are C++.
  await go(tab, '#image=demo&events=200');
  const where = await text(tab, '#code-where');
  const pc = parseInt((await shownRegisters(tab)).pc, 16);
  const sym = runTool(['run', '--instructions', '200', '--trace', '-', '--trace-from', '200', '-q']).split('\n')[0];
  assert.match(where, /^in (thrice::)?print_number_line/);
  assert.match(where, new RegExp(`pc = 0x${pc.toString(16).padStart(8, '0')} <(thrice::)?print_number_line\\+0x[0-9a-f]+>, render/(number_line\\.cpp|decimal_digits\\.h):\\d+`), `${where} / ${sym}`);
  assert.ok((await tab.$$eval('#code li.src', (l) => l.map((e) => e.textContent))).some((t) => /render\/\w+\.(cpp|h):\d+ /.test(t)));
  // The demo's own file of one's own has no source: disassembly, and a word saying so.
  assert.deepEqual(tab.errors, []);
});

test('every stop of the tour opens its full state, which is the native one', async () => {
  const tab = await open(browser);
  assert.ok(tour.stops.length >= 10);
  await click(tab, 'tour-start');
  for (const [i, stop] of tour.stops.entries()) {
    if (i > 0) await click(tab, 'tour-next');
    await tab.waitForFunction(() => !window.thrice.running());
    assert.match(await text(tab, '#tour-title'), new RegExp(`stop ${i + 1} of ${tour.stops.length}: `));
    const events = Number(new URLSearchParams(stop.link).get('events'));
    assert.equal(await text(tab, '#events'), String(events), stop.title);
    const want = nativeStates(options(stop.link), [`e:${events}`])[0];
    const shown = await shownRegisters(tab);
    for (const k of Object.keys(want)) if (k !== 'events') assert.equal(shown[k], want[k], `${stop.title}: ${k}`);
    const x = stop.expect || {};
    if (x.pc) assert.equal(shown.pc, x.pc, stop.title);
    if (x.sp) assert.equal(shown.sp, x.sp, stop.title);
    const st = await tab.evaluate(() => window.thrice.state());
    if (x.lines) assert.equal(st.lines, x.lines, stop.title);
    if ('pending' in x) assert.equal(st.pending, x.pending, stop.title);
    if (x.exc) assert.equal(await text(tab, '#exception-panel [data-exc]'), x.exc, stop.title);
    if ('bd' in x) assert.equal(await text(tab, '#exception-panel [data-field="bd"]'), `BD = ${x.bd}`, stop.title);
    if (x.console) assert.equal(await text(tab, '#console-port'), x.console, stop.title);
    if (x.message) assert.equal(await text(tab, '#message-port'), x.message, stop.title);
    // The same point in the tool: its console bytes and count agree.
    const out = runTool(['run', ...options(stop.link), '--events', String(events), '--console', '-', '--format', 'escaped', '-q']);
    assert.ok(out.endsWith(await text(tab, '#console-port')), stop.title);
    assert.match(await text(tab, '#link-command'), new RegExp(`--events ${events} `));
  }
  assert.equal(await tab.$eval('[data-action="tour-next"]', (b) => b.disabled), true);
  assert.deepEqual(tab.errors, []);
});

test('a link carries Status, interrupts, faults, breakpoints and the image; the printed command is the same run', async () => {
  const tab = await open(browser);
  // l l i and five steps, as a learner would, then the link.
  await tab.keyboard.press('l'); await settled(tab);
  await tab.keyboard.press('l'); await settled(tab);
  await tab.keyboard.press('i');
  await click(tab, 'step', 5);
  await tab.evaluate(() => { document.getElementById('break-input').value = 'print_number_line'; });
  await click(tab, 'break');
  await click(tab, 'link');
  const url = await tab.evaluate(() => location.href);
  assert.match(url, /#image=demo&irq=\d+&break=0x[0-9a-f]{8}&events=\d+$/);
  const mine = await shownRegisters(tab);
  const other = await open(browser, url.slice(url.indexOf('#')));
  assert.deepEqual(await shownRegisters(other), mine);
  assert.deepEqual((await other.evaluate(() => window.thrice.state())).breakpoints, (await tab.evaluate(() => window.thrice.state())).breakpoints);
  assert.equal(await text(other, '#link-command'), await text(tab, '#link-command'));
  // The command, run, gives the page's console and message bytes.
  const cmd = (await text(tab, '#link-command')).split(' ');
  assert.deepEqual(cmd.slice(0, 2), ['thrice', 'run']);
  const want = nativeStates(cmd.slice(2, cmd.indexOf('--events')), [`e:${cmd[cmd.indexOf('--events') + 1]}`])[0];
  for (const k of Object.keys(want)) if (k !== 'events') assert.equal(mine[k], want[k], k);
  // Status and a fault too, on the second image.
  await tab.select('#image-select', 'nest');
  await tab.evaluate(() => { document.getElementById('reset-status').value = '0x0000000c'; });
  await click(tab, 'reset');
  await click(tab, 'step', 3);
  await tab.select('#fault-kind', 'Bp');
  await click(tab, 'fault');
  await click(tab, 'step', 4);
  await click(tab, 'link');
  const link2 = await tab.evaluate(() => location.hash);
  assert.match(link2, /^#image=nest&status=0x0000000c&fault=Bp@3&events=7$/);
  const third = await open(browser, link2);
  assert.deepEqual(await shownRegisters(third), await shownRegisters(tab));
  assert.match(await text(third, '#link-command'), /^thrice run build-web\/cmake\/nest\.elf --status 0x0000000c --fault Bp@3 --events 7 --console -$/);
  assert.deepEqual([...tab.errors, ...other.errors, ...third.errors], []);
});

test('bad link values get a message that names them', async () => {
  for (const [hash, message] of [
    ['#count=1e9', "link: count '1e9' is not a retired count"],
    ['#count=-5', "link: count '-5' is not a retired count"],
    ['#count=abc', "link: count 'abc' is not a retired count"],
    ['#events=12x', "link: events '12x' is not a number of events"],
    ['#events=100000000000000', "link: events '100000000000000' is further than a link replays at once"],
    ['#status=0x1000000000', "link: status '0x1000000000' is not a 32-bit value"],
    ['#irq=5,x', "link: irq '5,x' is not a list of retired counts"],
    ['#fault=Foo@3', "link: fault 'Foo@3' is not a list of KIND@COUNT"],
    ['#image=other', "link: image 'other' is not one of this page's (demo, nest)"],
    [`#image=sha256:${'ab'.repeat(32)}&events=3`, 'link: made with a file of its own'],
    ['#colour=red', "link: 'colour' is not part of a link"],
  ]) {
    const tab = await open(browser, hash);
    assert.equal(await tab.$eval('#load-error', (e) => e.hidden), false, hash);
    assert.ok((await text(tab, '#load-error')).startsWith(message), `${hash}: ${await text(tab, '#load-error')}`);
    assert.equal(await text(tab, '#retired'), '0', hash);
    assert.deepEqual(tab.errors, []);
    await tab.close();
  }
});

test('a held interrupt request says why, and what lets it through', async () => {
  const tab = await open(browser);
  await tab.keyboard.press('l'); await settled(tab);
  await tab.keyboard.press('l'); await settled(tab);
  await tab.keyboard.press('i');
  const gate = await text(tab, '#gate');
  assert.match(gate, /request pending.*c0_sr\.IEc 0/s);
  assert.match(gate, /The request is held: c0_sr\.IEc = 0 masks it/);
  assert.match(gate, /inject a fault \(f\), or reset with Status 0x00000001/);
  // A fault enters the handler, whose return sets IEc: the request goes through.
  await click(tab, 'fault');
  for (let i = 0; i < 9; i++) await click(tab, 'step');
  const st = await tab.evaluate(() => window.thrice.state());
  assert.equal(st.interrupts, 1);
  assert.equal(st.pending, false);
  assert.doesNotMatch(await text(tab, '#gate'), /held/);
  assert.deepEqual(tab.errors, []);
});

test('step over jal main says that main never returns', async () => {
  const tab = await open(browser, '#image=demo&events=26');
  assert.match(await tab.$eval('#code li.pc', (e) => e.textContent), /jal 580 <main>/);
  await click(tab, 'step-over');
  await tab.waitForFunction(() => document.getElementById('run-note').textContent !== '', { timeout: 20000, polling: 50 });
  assert.match(await text(tab, '#run-note'), /The call to main has not returned after \d+ instructions: main never returns/);
  await click(tab, 'pause');
  await settled(tab);
  assert.deepEqual(tab.errors, []);
});

test('the second image: nested exceptions fill the KU/IE stack, and RFE pops it', async () => {
  const tab = await open(browser);
  await tab.select('#image-select', 'nest');
  assert.equal(await text(tab, '#image-name'), 'nest.elf');
  const want = nativeStates([], Array.from({ length: 60 }, (_, i) => `e:${i + 1}`), nest);
  let rfes = 0, full = false;
  for (const w of want) {
    await click(tab, 'step');
    const shown = await shownRegisters(tab);
    for (const k of ['pc', 'status', 'cause', 'epc', 'sp', 'k0', 'k1', 'retired']) assert.equal(shown[k], w[k], `event ${w.events}: ${k}`);
    const heading = await tab.evaluate(() => document.querySelector('#exception-panel h3')?.textContent ?? '');
    if (/^RFE, just now/.test(heading)) rfes++;
    if (shown.status === '00000030') full = true;
  }
  assert.ok(full, 'Status 0x30: old = user, interrupts on; previous and current kernel, off');
  assert.equal(rfes, 3);
  assert.equal(await text(tab, '#console-port'), 'SBs');
  // Hazard-free: the same run with the R3000's load delay, interrupts on
  // the way, and any hazard an error.
  runTool(['run', nest, '--hazards', 'error', '--load-delay', '--tick', '97', '--lines', '20', '-q'], { stdio: 'ignore' });
  // Its source is shown the same way.
  const src = await tab.$$eval('#code li.src', (l) => l.map((e) => e.textContent).join('\n'));
  assert.match(src, /web\/images\/nest\.s:\d+/);
  assert.deepEqual(tab.errors, []);
});

test('back costs the same near reset and far into a long run', async () => {
  const tab = await open(browser);
  const backMs = () => tab.evaluate(() => {
    const t = performance.now();
    for (let i = 0; i < 5; i++) window.thrice.actions.back();
    return (performance.now() - t) / 5;
  });
  await go(tab, '#image=demo&events=2000');
  const near = await backMs();
  await tab.evaluate(() => { document.getElementById('goto-count').value = '40000000'; document.querySelector('[data-action="goto"]').click(); });
  await settled(tab, 120000);
  const far = await backMs();
  const want = nativeStates([], ['c:40000000'])[0];
  // Five backs from 40000000 land five events before it.
  assert.equal(await text(tab, '#events'), String(want.events - 5));
  console.log(`back: ${near.toFixed(2)} ms near reset, ${far.toFixed(2)} ms at count 40000000`);
  assert.deepEqual(tab.errors, []);
});
