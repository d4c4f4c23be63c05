// Opening other images, and the page's explanations of what happened.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { launch, open, click, image, tool, shownRegisters, nativeStates, screenshot, rfeImage, runTool, REG_NAMES } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const setInput = (tab, id, value) => tab.evaluate((i, v) => { document.getElementById(i).value = v; }, id, value);
const text = (tab, sel) => tab.$eval(sel, (e) => e.textContent);

// Malformed images made from the demo image, each with the fault in its name.
function fixtures() {
  const good = readFileSync(image);
  const dir = mkdtempSync(join(tmpdir(), 'thrice-web-'));
  const edit = (f) => { const b = Buffer.from(good); f(b); return b; };
  const files = {
    'not-elf.bin': Buffer.from('#!/bin/sh\necho hello\n'),
    'short.elf': good.subarray(0, 40),
    'truncated.elf': good.subarray(0, good.length - 400),
    'x86.elf': edit((b) => b.writeUInt16BE(62, 18)),
    'entry.elf': edit((b) => b.writeUInt32BE(0x100, 24)),
    'little.elf': edit((b) => { b[5] = 1; }),
    'empty.elf': Buffer.alloc(0),
  };
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
  return { dir, names: Object.keys(files) };
}

// Drops a file on the page as a user's drag and drop does.
async function drop(tab, name, bytes) {
  await tab.evaluate((n, b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], n));
    document.querySelector('main').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, name, Buffer.from(bytes).toString('base64'));
}

test('a malformed ELF shows the loader\'s message and leaves the page usable', async () => {
  const { dir, names } = fixtures();
  const tab = await open(browser);
  await click(tab, 'step', 5);
  for (const [i, name] of names.entries()) {
    const native = spawnSync(tool, ['run', name, '--instructions', '1'], { cwd: dir, encoding: 'utf8' });
    assert.equal(native.status, 2, `${name}: the tool refuses it`);
    if (i % 2 === 0) {
      await drop(tab, name, readFileSync(join(dir, name)));
    } else {
      const input = await tab.$('#open-file');
      await input.uploadFile(join(dir, name));
    }
    await tab.waitForFunction(() => !document.getElementById('load-error').hidden, { timeout: 5000 });
    assert.equal(await text(tab, '#load-error'), native.stderr.trim(), name);
    if (i === names.length - 1) await screenshot(tab, 'bad-image.png');
    await tab.evaluate(() => { document.getElementById('load-error').hidden = true; });
  }
  // The demo image is still there, where it was, and still steps.
  assert.equal(await text(tab, '#image-name'), 'thrice.elf');
  assert.equal(await text(tab, '#retired'), '5');
  await click(tab, 'step', 3);
  const want = nativeStates([], ['e:8'])[0];
  assert.equal((await shownRegisters(tab)).pc, want.pc);
  // A good image dropped the same way replaces it and starts at reset.
  await drop(tab, 'mine.elf', readFileSync(image));
  await tab.waitForFunction(() => document.getElementById('image-name').textContent === 'mine.elf');
  assert.equal(await text(tab, '#retired'), '0');
  assert.deepEqual(tab.errors, []);
});

test('sentences for what an instruction did', async () => {
  const tab = await open(browser);
  await screenshot(tab, 'reset.png');
  const said = async (count) => {
    await setInput(tab, 'goto-count', String(count));
    await click(tab, 'goto');
    return text(tab, '#explain');
  };
  const cases = [
    [2, '2: ori sp,zero,0xfff0: sp = 0x00000000 | 0xfff0 = 0x0000fff0'],
    [30, '30: addiu sp,sp,-24: sp = 0x0000fff0 + (-24) = 0x0000ffd8'],
    [27, '27: jal 580: to 0x00000580 <main> after its delay slot; ra = 0x00000038, where the call returns'],
    [21, '21: bne t0,t1,20: t0 (2108) != t1 (2112), taken: to 0x00000020 <reset_entry+0x20> after its delay slot, which runs first'],
    [40, '40: beq v0,zero,138: v0 (77) != zero, not taken; the next instruction (its delay slot) runs anyway'],
    [43, "43: sb v0,4080(zero): byte 0x4d 'M' to 0x00000ff0, the message port"],
    [33, '33: sw ra,20(sp): word 0x00000038 to 0x0000ffec'],
  ];
  for (const [count, sentence] of cases) assert.equal(await said(count), sentence);
  assert.deepEqual(tab.errors, []);
});

test('the exception panel names the cause, EPC and BD, for a victim in a delay slot too', async () => {
  for (const { options, setup, victim, bd, exc } of [
    { options: ['--status', '1', '--irq-at', '47'], setup: ['1', 47, 'irq'], victim: 0x98, bd: 1, exc: 'Int' },
    { options: ['--fault', 'Sys@120'], setup: ['0', 120, 'Sys'], victim: null, bd: 0, exc: 'Sys' },
    { options: ['--fault', 'AdES@43'], setup: ['0', 42, 'AdES'], victim: null, bd: 0, exc: 'AdES' },
  ]) {
    const tab = await open(browser);
    await setInput(tab, 'reset-status', setup[0]);
    await click(tab, 'reset');
    await setInput(tab, 'goto-count', String(setup[1]));
    await click(tab, 'goto');
    if (setup[2] === 'irq') {
      await click(tab, 'irq');
    } else {
      await tab.select('#fault-kind', setup[2]);
      if (setup[2] === 'AdES') await click(tab, 'step');
      await click(tab, 'fault');
    }
    const pcBefore = parseInt((await shownRegisters(tab)).pc, 16);
    await click(tab, 'step');
    const events = Number(await text(tab, '#events'));
    const want = nativeStates(options, [`e:${events}`])[0];
    const panel = await text(tab, '#exception-panel');
    assert.match(panel, new RegExp(`c0_cause: ${exc} \\(ExcCode`), panel);
    assert.equal(await text(tab, '#exception-panel [data-exc]'), exc);
    assert.equal(await text(tab, '#exception-panel [data-field="epc"]'), '0x' + want.epc);
    assert.equal(await text(tab, '#exception-panel [data-field="bd"]'), `BD = ${bd}`);
    assert.equal(parseInt(want.cause, 16) >>> 31, bd);
    assert.match(panel, new RegExp(`victim is the instruction at 0x${(victim ?? pcBefore).toString(16).padStart(8, '0')}`));
    if (bd) {
      assert.equal(parseInt(want.epc, 16), victim - 4);
      await screenshot(tab, 'exception-delay-slot.png');
    } else {
      assert.equal(parseInt(want.epc, 16), victim ?? pcBefore);
    }
    const shown = await shownRegisters(tab);
    for (const k of Object.keys(want)) if (k !== 'events') assert.equal(shown[k], want[k], `${exc}: ${k}`);
    assert.deepEqual(tab.errors, []);
    await tab.close();
  }
});

test('dark theme at laptop width, opened at a retired count', async () => {
  const tab = await open(browser, '#count=2500', 1280, 800);
  assert.equal(await text(tab, '#retired'), '2500');
  await click(tab, 'theme');
  assert.equal(await tab.evaluate(() => document.documentElement.dataset.theme), 'dark');
  await screenshot(tab, 'dark-1280.png');
  assert.deepEqual(tab.errors, []);
});

test('an image of its own: each system call pushes the KU/IE stack and RFE pops it', async () => {
  const tab = await open(browser);
  await (await tab.$('#open-file')).uploadFile(rfeImage);
  await tab.waitForFunction(() => document.getElementById('image-name').textContent === 'rfe.elf');
  const want = nativeStates([], Array.from({ length: 24 }, (_, i) => `e:${i + 1}`), rfeImage);
  let rfes = 0;
  for (const [i, w] of want.entries()) {
    await click(tab, 'step');
    const shown = await shownRegisters(tab);
    for (const k of [...REG_NAMES, 'pc', 'npc', 'status', 'cause', 'epc', 'retired']) assert.equal(shown[k], w[k], `event ${i + 1}: ${k}`);
    const heading = await tab.evaluate(() => document.querySelector('#exception-panel h3')?.textContent ?? '');
    if (/^RFE, just now/.test(heading)) {
      rfes++;
      // Status 0x34 (pushed by the entry) pops to 0x3d: previous to
      // current, old to previous, old kept.
      const panel = await text(tab, '#exception-panel');
      assert.match(panel, /before 0x00000034.*after 0x0000003d/s);
      assert.match(await text(tab, '#explain'), /rfe: the KU\/IE stack pops: c0_sr 0x00000034 -> 0x0000003d/);
    }
  }
  assert.equal(rfes, 3);
  assert.deepEqual(tab.errors, []);
});

test('the coprocessor 0 panel and the sentences spell each register as the native trace does', async () => {
  const tab = await open(browser);
  await (await tab.$('#open-file')).uploadFile(rfeImage);
  await tab.waitForFunction(() => document.getElementById('image-name').textContent === 'rfe.elf');
  await click(tab, 'step', 2);
  // The native trace of the same two instructions: the MTC0 to Status, in
  // the disassembly and as the register it wrote.
  const trace = runTool(['run', rfeImage, '--events', '2', '--trace', '-']).split('\n');
  assert.match(trace[1], /mtc0 t0,c0_sr +c0_sr=0000000d$/, trace[1]);
  assert.match(await text(tab, '#explain'), /^2: .*c0_sr \(coprocessor 0 register 12\) = 0x0000000d/);
  // Every register of the panel under that spelling, beside its value.
  const rows = await tab.evaluate(() => Object.fromEntries([...document.querySelectorAll('#cop0 [data-reg]')]
    .map((e) => {
      // The row without its change mark.
      const row = e.parentElement.cloneNode(true);
      for (const m of row.querySelectorAll('[aria-hidden], .sr')) m.remove();
      return [e.dataset.reg, row.textContent];
    })));
  for (const [key, name] of [['status', 'c0_sr'], ['cause', 'c0_cause'], ['epc', 'c0_epc'], ['badvaddr', 'c0_badvaddr'], ['prid', 'c0_prid']]) {
    assert.ok(rows[key].startsWith(`${name} `), `${key}: ${rows[key]}`);
  }
  assert.match(rows.status, /^c0_sr 0000000d/);
  assert.match(await text(tab, '#gate'), /c0_sr\.IEc 1/);
  assert.deepEqual(tab.errors, []);
});
