// Shared by the page's tests: Debian's Chromium, headless, driven by
// puppeteer-core (no browser of its own), the built page, and the native
// tool and reference to compare it with.
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import puppeteer from 'puppeteer-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// THRICE_PAGE: another build of the page, for the speed script's comparisons.
export const page = process.env.THRICE_PAGE || join(root, 'build-web/thrice.html');
export const image = join(root, 'build/bin/thrice.elf');
export const tool = join(root, 'build/bin/thrice');
export const shots = join(root, 'build-web/screenshots');
// A loop of system calls whose handler ends in RFE (fixtures/rfe.S).
export const rfeImage = join(root, 'build-web/rfe.elf');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'thrice-web-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); rmSync(profile, { recursive: true, force: true }); };
  return browser;
}

// Opens the page; every console error and uncaught page error is kept in
// `errors` so that a test can require there were none.
export async function open(browser, hash = '', width = 1400, height = 1000) {
  const tab = await browser.newPage();
  await tab.setViewport({ width, height });
  tab.errors = [];
  tab.on('pageerror', (e) => tab.errors.push(String(e)));
  tab.on('console', (m) => { if (m.type() === 'error') tab.errors.push(m.text()); });
  tab.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) tab.errors.push('fetched ' + r.url()); });
  await tab.goto(pathToFileURL(page).href + hash);
  await tab.waitForSelector('body[data-ready="1"]', { timeout: 10000 });
  return tab;
}

export async function click(tab, action, times = 1) {
  await tab.evaluate((a, n) => {
    const b = document.querySelector(`[data-action="${a}"]`);
    for (let i = 0; i < n; i++) b.click();
  }, action, times);
}

// Waits until no run is in progress.
export async function settled(tab, timeout = 20000) {
  await tab.waitForFunction(() => !window.thrice.running(), { timeout, polling: 20 });
}

// The registers as the page shows them (data-reg, 8 hex digits each).
export async function shownRegisters(tab) {
  return tab.evaluate(() => {
    const out = {};
    for (const e of document.querySelectorAll('[data-reg]')) out[e.dataset.reg] = e.textContent;
    out.retired = document.getElementById('retired').textContent;
    return out;
  });
}

// The register names as the board states them: the page's WebAssembly core
// (built for node too) answers tw_names, as it does for the page.
const createThriceCore = createRequire(import.meta.url)(join(root, 'build-web/cmake/thrice-core.js'));
const core = await createThriceCore();
export const NAMES = JSON.parse(core.UTF8ToString(core._tw_names()));
export const REG_NAMES = NAMES.registers;
const h8 = (v) => (v >>> 0).toString(16).padStart(8, '0');

// The native reference's state at each point, in the page's spelling.
export function nativeStates(options, points, elf = image) {
  const out = execFileSync(join(root, 'build-web/native-state'), [elf, ...options, ...points], { encoding: 'utf8' });
  return out.trim().split('\n').map((l) => {
    const s = JSON.parse(l);
    const r = { retired: String(s.retired) };
    s.gpr.forEach((v, i) => { r[REG_NAMES[i]] = h8(v); });
    for (const k of ['hi', 'lo', 'pc', 'npc', 'status', 'cause', 'epc', 'badvaddr']) r[k] = h8(s[k]);
    r.events = s.events;
    return r;
  });
}

export function runTool(args, options = {}) {
  return execFileSync(tool, args, { encoding: 'utf8', ...options });
}

// The whole page, or with `screen` only what the viewport shows.
export async function screenshot(tab, name, screen = false) {
  mkdirSync(shots, { recursive: true });
  await tab.screenshot({ path: join(shots, name), fullPage: !screen });
}
