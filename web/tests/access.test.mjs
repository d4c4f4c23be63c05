// A page anyone can use: no axe-core violations in either theme, at reset
// and in the busiest states; no sideways scroll on a phone or a tablet;
// every control reachable and operable by keyboard; the theme follows the
// system and is kept.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launch, open, screenshot, root } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const axePath = join(root, 'web/tests/node_modules/axe-core/axe.min.js');
// The states with the most on the page: reset, an exception entry with the
// status table and changed rows, a held interrupt, and the nest image after
// an RFE, with bytes on both ports.
const states = ['', '#image=demo&irq=300&fault=Sys@320&events=324&tour=9', '#image=demo&irq=300&events=305',
  '#image=nest&break=0x1000&events=60'];

async function violations(tab) {
  await tab.addScriptTag({ path: axePath });
  return tab.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => `${v.id}: ${v.nodes.length} node(s), e.g. ${v.nodes[0].target.join(' ')}: ${v.nodes[0].failureSummary}`);
  });
}

test('no axe-core violation in either theme', async () => {
  for (const scheme of ['light', 'dark']) {
    for (const hash of states) {
      const tab = await open(browser, '', 1366, 768);
      await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await tab.evaluate((h) => { location.hash = h; }, hash);
      await tab.waitForFunction((h) => !h || document.getElementById('events').textContent !== '0', {}, hash);
      assert.deepEqual(await violations(tab), [], `${scheme} theme, ${hash || 'at reset'}`);
      assert.deepEqual(tab.errors, []);
      await tab.close();
    }
  }
});

test('no sideways scroll at 390 and 768 px, light and dark', async () => {
  for (const [width, height] of [[390, 844], [768, 1024]]) {
    for (const scheme of ['light', 'dark']) {
      for (const hash of states) {
        const tab = await open(browser, hash, width, height);
        await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
        const wide = await tab.evaluate(() => {
          const w = document.documentElement.clientWidth;
          // The page itself, and no element reaching past its right edge
          // (an inner scroll box may scroll; the page may not).
          const inScrollBox = (e) => {
            for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
              if (getComputedStyle(p).overflowX !== 'visible') return true;
            }
            return false;
          };
          const out = [...document.querySelectorAll('body *')].filter((e) => {
            const r = e.getBoundingClientRect();
            return r.width > 0 && r.right > w + 1 && !e.closest('.sr') && !inScrollBox(e);
          }).map((e) => `${e.tagName.toLowerCase()}#${e.id}.${e.className}`);
          return { page: document.documentElement.scrollWidth, width: w, out: out.slice(0, 5) };
        });
        assert.ok(wide.page <= wide.width, `${width} px, ${scheme}, ${hash}: the page is ${wide.page} px wide (${wide.out})`);
        assert.deepEqual(wide.out, [], `${width} px, ${scheme}, ${hash}`);
        if (hash === states[1]) await screenshot(tab, `tour-${width}-${scheme}.png`, true);
        assert.deepEqual(tab.errors, []);
        await tab.close();
      }
    }
  }
});

test('at 1366 by 768 the first screen says what this is, and the ports are above the fold', async () => {
  for (const scheme of ['light', 'dark']) {
    for (const hash of ['', states[1]]) {
      const tab = await open(browser, hash, 1366, 768);
      await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      const box = await tab.evaluate(() => {
        const r = (id) => document.getElementById(id).getBoundingClientRect();
        return { ports: r('message-port').bottom, console: r('console-port').bottom, welcome: document.getElementById('welcome').textContent };
      });
      assert.ok(box.console < 768, `${scheme} ${hash}: the console port ends at ${box.console} px`);
      if (!hash) {
        assert.match(box.welcome, /MIPS-I \(R3000\)/);
        assert.match(box.welcome, /Mult by 3/);
        assert.match(box.welcome, /start the tour/);
      }
      await screenshot(tab, `${hash ? 'tour' : 'reset'}-1366-${scheme}.png`, true);
      assert.deepEqual(tab.errors, []);
      await tab.close();
    }
  }
});

test('every control is reached by Tab, and the mouse-only ones work by keyboard', async () => {
  const tab = await open(browser, '#image=demo&events=60');
  // Tab from the top visits every enabled, visible control, the file input
  // and the scroll boxes included.
  const want = await tab.evaluate(() => [...document.querySelectorAll('button, input, select, a[href], [tabindex="0"]')]
    .filter((e) => !e.disabled && e.getClientRects().length && !e.closest('[hidden]') && !e.matches('input[type="radio"]:not(:checked)'))
    .map((e) => e.id || e.dataset.action || e.dataset.bp || e.dataset.addr || e.textContent.trim().slice(0, 20)));
  const seen = new Set();
  for (let i = 0; i < want.length + 20 && seen.size < want.length; i++) {
    await tab.keyboard.press('Tab');
    seen.add(await tab.evaluate(() => { const e = document.activeElement; return e.id || e.dataset.action || e.dataset.bp || e.dataset.addr || e.textContent.trim().slice(0, 20); }));
  }
  assert.deepEqual(want.filter((w) => !seen.has(w)), [], 'not reached by Tab');
  assert.ok(seen.has('open-file'), 'Open ELF is reached');
  // A breakpoint from a code line's address button.
  await tab.focus('#code li.pc button.addr');
  await tab.keyboard.press('Enter');
  const pc = await tab.$eval('[data-reg="pc"]', (e) => parseInt(e.textContent, 16));
  assert.deepEqual((await tab.evaluate(() => window.thrice.state().breakpoints)), [pc]);
  assert.equal(await tab.$eval('#code li.pc button.addr', (e) => e.getAttribute('aria-pressed')), 'true');
  // A map region shows its bytes.
  await tab.focus('#memory-map button.port');
  await tab.keyboard.press('Enter');
  assert.equal(await tab.$eval('#mem-address', (e) => e.value), '0x0000ffff');
  // Who stored a byte, by its number.
  await tab.focus('#byte-index');
  await tab.keyboard.type('1');
  await tab.keyboard.press('Enter');
  assert.match(await tab.$eval('#byte-info', (e) => e.textContent), /byte 0x4d 'M' to the message port, stored by instruction 43/);
  // The keys step even while a button has the focus.
  await tab.focus('[data-action="step"]');
  await tab.keyboard.press('s');
  assert.equal(await tab.$eval('#events', (e) => e.textContent), '61');
  assert.deepEqual(tab.errors, []);
});

test('the theme follows the system until chosen, and the choice is kept', async () => {
  const tab = await open(browser);
  await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  const bg = () => tab.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(await bg(), 'rgb(22, 23, 26)');
  // The button follows the system's change in a listener of its own, which
  // may run after the style has changed.
  await tab.waitForFunction(() => document.querySelector('[data-action="theme"]').getAttribute('aria-pressed') === 'true');
  await tab.click('[data-action="theme"]');
  assert.equal(await bg(), 'rgb(251, 251, 248)');
  const again = await open(browser);
  await again.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  assert.equal(await again.evaluate(() => document.documentElement.dataset.theme), 'light');
  assert.equal(await again.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(251, 251, 248)');
  await again.evaluate(() => localStorage.removeItem('thrice-theme'));
  assert.deepEqual([...tab.errors, ...again.errors], []);
});

test('the live region speaks only when something happened', async () => {
  const tab = await open(browser);
  assert.equal(await tab.$$eval('[aria-live]', (l) => l.map((e) => e.id).join()), 'announce');
  await tab.evaluate(() => document.querySelector('[data-action="step"]').click());
  assert.match(await tab.$eval('#announce', (e) => e.textContent), /^1: or gp,zero,zero/);
  // A run redraws its state line, which is not announced; its end is.
  await tab.evaluate(() => document.querySelector('[data-action="run-line"]').click());
  await tab.waitForFunction(() => !window.thrice.running());
  assert.match(await tab.$eval('#announce', (e) => e.textContent), /^stopped: line 1 reached at count \d+/);
  assert.deepEqual(tab.errors, []);
});
