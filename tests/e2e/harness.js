// Starts the real vorn-shredder with its own data folder, opens its console in Debian's
// Chromium through playwright-core, and records what the page says and asks. Replies of
// routes that this build may not serve yet are faked with page.route, shaped exactly as
// the server documents them.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..');
const BINARY = process.env.VORN_BINARY || path.join(ROOT, 'build', 'vorn-shredder');
const ARTIFACTS = process.env.VORN_E2E_ARTIFACTS || path.join(ROOT, 'build', 'e2e-artifacts');
const ORIGIN = 'http://127.0.0.1:8899';
const VIEWPORT = { width: 1080, height: 740 };

function portIsOpen() {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port: 8899 });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One run of the program with a fresh data folder.
async function startProgram() {
  if (await portIsOpen()) throw new Error('port 8899 is already in use: stop the other vorn-shredder first');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-'));
  const child = spawn(BINARY, [], {
    env: { PATH: process.env.PATH, XDG_DATA_HOME: home, HOME: home, USER: 'auditor', TMPDIR: home },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdout.resume();
  const deadline = Date.now() + 10000;
  while (!(await portIsOpen())) {
    if (child.exitCode !== null || Date.now() > deadline) throw new Error('the program did not start serving: ' + stderr);
    await sleep(25);
  }
  return {
    home,
    appData: path.join(home, 'VornShredder'),
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => child.once('exit', resolve));
      }
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// A browser with a fresh profile. The profile outlives page reloads, so stored
// preferences can be checked across them.
async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: VIEWPORT,
    acceptDownloads: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required'],
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page that records script errors, console lines, alert/confirm texts and sounds.
// `answers` decides confirm boxes in order (true accepts); alerts are accepted.
async function openPage(browser, { fakes = {}, answers = [], fakeClock = false } = {}) {
  const page = await browser.context.newPage();
  // Timers then run on Playwright's clock, which runs with real time until a test moves it.
  if (fakeClock) await page.clock.install();
  const log = { errors: [], console: [], dialogs: [], requests: [], answered: [] };
  page.on('pageerror', (error) => log.errors.push(String(error)));
  page.on('console', (message) => log.console.push(message.text()));
  page.on('dialog', async (dialog) => {
    log.dialogs.push({ type: dialog.type(), message: dialog.message() });
    if (dialog.type() === 'confirm') {
      if (answers.length ? answers.shift() : false) await dialog.accept();
      else await dialog.dismiss();
    } else {
      await dialog.accept();
    }
  });
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin !== ORIGIN) return;
    log.requests.push({
      method: request.method(), path: url.pathname, search: url.search,
      token: request.headers()['x-csrf-token'], body: request.postData(),
    });
  });
  // The one test hook. A user hears the sounds and sees the print dialog, but a test
  // cannot, and the console keeps no globals to read. So before any page script runs the
  // harness replaces AudioContext and print() with recorders that write into
  // window.__vornTestHook; tests read it only through soundsPlayed, forgetSounds and
  // printRequests below. The console itself never reads or writes the hook.
  await page.addInitScript(() => {
    const hook = { sounds: [], prints: 0 };
    Object.defineProperty(window, '__vornTestHook', { value: hook });
    const Base = window.AudioContext;
    if (Base) {
      // Records the first pitch of every oscillator started, so tests can tell which sounds played.
      window.AudioContext = class extends Base {
        createOscillator() {
          const oscillator = super.createOscillator();
          const pitches = [];
          const schedule = oscillator.frequency.setValueAtTime.bind(oscillator.frequency);
          oscillator.frequency.setValueAtTime = (value, at) => { pitches.push(value); return schedule(value, at); };
          const start = oscillator.start.bind(oscillator);
          oscillator.start = (...args) => {
            hook.sounds.push(pitches.length ? pitches[0] : oscillator.frequency.value);
            return start(...args);
          };
          return oscillator;
        }
      };
    }
    // Print dialogs cannot be seen headless: count the requests instead (frames count
    // towards the top page's hook).
    window.print = () => { window.top.__vornTestHook.prints += 1; };
  });
  page.on('requestfinished', (request) => recordAnswer(log, request));
  page.on('requestfailed', (request) => recordAnswer(log, request));
  for (const [route, handler] of Object.entries(fakes)) await fake(page, route, handler);
  return { page, log };
}

function recordAnswer(log, request) {
  const url = new URL(request.url());
  if (url.origin === ORIGIN) log.answered.push({ method: request.method(), path: url.pathname, search: url.search });
}

// The sounds played since the page loaded (or since forgetSounds), by first pitch.
const soundsPlayed = (page) => page.evaluate(() => [...window.__vornTestHook.sounds]);
const forgetSounds = (page) => page.evaluate(() => { window.__vornTestHook.sounds.length = 0; });
// How often printing was asked for, from the page or its certificate frame.
const printRequests = (page) => page.evaluate(() => window.__vornTestHook.prints);
// Resolves once a sound of this pitch has played.
const waitForSound = (page, pitch) => page.waitForFunction((p) => window.__vornTestHook.sounds.includes(p), pitch,
  { timeout: 5000, polling: 25 });

// Serves `handler(request)` for one API path (query ignored). The handler returns
// a JSON value, a raw reply (rawReply, NOT_FOUND), or ABORT for a failed request.
async function fake(page, routePath, handler) {
  await page.route((url) => url.origin === ORIGIN && url.pathname === routePath, async (route) => {
    const reply = typeof handler === 'function' ? await handler(route.request()) : handler;
    if (reply === ABORT) {
      await route.abort();
    } else if (reply && reply.__raw) {
      await route.fulfill({ status: reply.status, contentType: reply.contentType, body: reply.text });
    } else {
      await route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8', body: JSON.stringify(reply) });
    }
  });
}

const ABORT = Symbol('abort');

// The server's reply for a path it does not know.
const NOT_FOUND = { __raw: true, status: 404, contentType: 'text/plain; charset=UTF-8', text: 'Endpoint not found' };

function rawReply(status, text, contentType = 'text/html; charset=utf-8') {
  return { __raw: true, status, contentType, text };
}

// The seven catalogue entries in their JSON form, in listing order.
function algorithmListing() {
  const entry = (id, name, standard, description, kinds, verification, legacyWarning = null) => ({
    id, name, standard, description,
    total_passes: kinds.length,
    passes: kinds.map((kind, index) => ({ pass_num: index + 1, pass_type: kind, pattern: [], label: 'Pass ' + (index + 1) })),
    requires_verification: verification,
    legacy_warning: legacyWarning,
  });
  return [
    entry('nist_clear', 'NIST SP 800-88 Rev. 2 (Clear)', 'NIST SP 800-88 Rev. 2 / IEEE 2883-2022 (Clear)',
      'Official United States Federal standard for logical and physical storage media clearing.', ['Zero'], true),
    entry('dod_3pass', 'DoD 5220.22-M (3-Pass)', 'US Department of Defense 5220.22-M',
      'Tri-pass standard: fixed zero byte, fixed one byte (complement), and cryptographically random data.',
      ['Zero', 'One', 'Random'], false),
    entry('quick_zero', 'Quick Overwrite (Single Pass Zeros)', 'Baseline 1-Pass Overwrite',
      'Overwrites entire target once with 0x00 null bytes.', ['Zero'], true),
    entry('quick_random', 'Quick Random (Single Pass CSPRNG)', 'Baseline 1-Pass Random Overwrite',
      'Overwrites entire target once with high-entropy cryptographic random bytes.', ['Random'], false),
    entry('nist_purge', 'NIST SP 800-88 Rev. 2 (Purge / 3-Pass)', 'NIST SP 800-88 Rev. 2 (Purge Overwrite)',
      'Multi-round cryptographic purge for non-volatile magnetic and solid-state target sectors.',
      ['Random', { Fixed: 85 }, 'Random'], false),
    entry('dod_7pass', 'DoD 5220.22-M ECE (7-Pass)', 'US Department of Defense 5220.22-M (ECE)',
      'Seven-pass military sanitization standard with alternating fixed characters and pseudo-random passes.',
      [{ Fixed: 85 }, { Fixed: 170 }, 'Random', { Fixed: 150 }, 'Zero', 'One', 'Random'], false),
    entry('gutmann', 'Peter Gutmann (35-Pass)', 'Gutmann 35-Pass Data Sanitization Algorithm',
      'Exhaustive 35-pass algorithm designed to counteract magnetic force microscopy (MFM).',
      Array(35).fill('Random'), false,
      'Notice: 35-pass overwrite is designed for older MTR/PRML magnetic platters. On modern SSDs, NIST SP 800-88 Clear or ATA TRIM is recommended to prevent premature NAND wear.'),
  ];
}

// A storage profile in its JSON form; `overrides` changes the medium.
function driveProfile(overrides = {}) {
  return Object.assign({
    advisory_warning: 'Storage media is Solid State (SSD/NVMe). A single-pass overwrite with cluster slack zeroing and OS TRIM deallocate is optimal to prevent premature NAND wear.',
    cloud_provider: null, filesystem: 'EXT4', free_bytes: 52613349376, is_cloud_synced: false, is_network: false,
    is_nvme: true, is_removable: false, is_rotational: false, is_ssd: true, mount_point: '/',
    recommended_standard: 'NIST SP 800-88 Rev. 2 (Clear) + Hardware TRIM', storage_type: 'nvme_ssd', total_bytes: 107374182400,
  }, overrides);
}

function infoReply(drive = driveProfile()) {
  return { algorithms: algorithmListing(), drive, os_platform: 'linux', version: '2.0.0 (Native Edition)' };
}

function formatSize(bytes) {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  if (bytes === 0) return '0 B';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit += 1; }
  return value.toFixed(2) + ' ' + units[unit];
}

// One scan or picker item, as the server describes a path.
function pathItem(itemPath, sizeBytes, type = 'file') {
  return { error: null, name: path.basename(itemPath), path: itemPath, size_bytes: sizeBytes,
    size_formatted: formatSize(sizeBytes), type };
}

function statusReply(fields) {
  return Object.assign({ bytes_written: 0, certificate_ready: false, current_idx: 0, current_status: '',
    elapsed_seconds: 0.0, has_certificate: false, is_running: false, progress_pct: 0.0, total_items: 0 }, fields);
}

async function screenshot(page, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  // Let the theme fade (CSS transitions) finish before the picture is taken; the endless
  // pulse animations never do.
  await page.evaluate(() => Promise.all(document.getAnimations()
    .filter((animation) => animation.effect.getComputedTiming().endTime !== Infinity)
    .map((animation) => animation.finished.catch(() => {}))));
  await page.screenshot({ path: path.join(ARTIFACTS, name + '.png') });
}

async function gotoConsole(page) {
  await page.goto(ORIGIN + '/');
}

// Opens the console with the given local-storage content (cleared otherwise).
async function openConsole(browser, { storage = {}, ...options } = {}) {
  const opened = await openPage(browser, options);
  await opened.page.goto(ORIGIN + '/logo.png');
  await opened.page.evaluate((entries) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  opened.log.requests.length = 0;
  await gotoConsole(opened.page);
  return opened;
}

// Real replies of the running program, fetched outside the browser.
async function serverJson(routePath, init = {}) {
  const response = await fetch(ORIGIN + routePath, init);
  return { status: response.status, body: await response.json() };
}

// Resolves when `predicate` (run in the page) holds.
async function until(page, predicate, arg, timeout = 5000) {
  await page.waitForFunction(predicate, arg, { timeout, polling: 25 });
}

// Waits until the console's start-up sequence has gone as far as it will.
async function waitForRequest(log, predicate, timeout = 5000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = log.requests.find(predicate);
    if (found) return found;
    if (Date.now() > deadline) throw new Error('request not seen; requests: ' + log.requests.map((r) => r.method + ' ' + r.path).join(', '));
    await sleep(25);
  }
}

// Resolves once the request matching `predicate` has had its whole answer (or failed).
async function waitForAnswer(log, predicate, timeout = 5000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = log.answered.find(predicate);
    if (found) return found;
    if (Date.now() > deadline) throw new Error('no answer seen; answered: ' + log.answered.map((r) => r.method + ' ' + r.path).join(', '));
    await sleep(25);
  }
}

// Queues paths as an operator does without a desktop session: "Add File(s)...", the
// desktop dialog is unavailable, and in the built-in browser "Queue" on each entry, which
// has the page scan the path on the server (/api/scan, real or faked by the test). The
// listing is faked to hold exactly these paths, so any path can be queued this way.
async function queueThroughBrowser(page, paths) {
  const dialogRoute = (url) => url.origin === ORIGIN && url.pathname === '/api/open-system-dialog';
  const listingRoute = (url) => url.origin === ORIGIN && url.pathname === '/api/browse-directory';
  const noDialog = (route) => route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8',
    body: JSON.stringify({ error: 'No desktop session: native file dialogs are unavailable.', success: false }) });
  const folder = path.posix.dirname(paths[0]);
  const listing = (route) => route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8',
    body: JSON.stringify({ success: true, current_path: folder, parent_path: path.posix.dirname(folder), truncated: false,
      entries: paths.map((p) => ({ name: path.posix.basename(p), path: p, type: 'file', size_formatted: '' })) }) });
  await page.route(dialogRoute, noDialog);
  await page.route(listingRoute, listing);
  try {
    await page.click('#btn-add-files');
    const entries = page.locator('#modal-browser [data-browser-add]');
    await page.locator('#modal-browser').waitFor({ state: 'visible' });
    await page.waitForFunction((count) => document.querySelectorAll('#modal-browser [data-browser-add]').length === count,
      paths.length, { polling: 25 });
    for (let index = 0; index < paths.length; index += 1) {
      const name = path.posix.basename(paths[index]);
      const scanned = page.waitForResponse((response) => new URL(response.url()).pathname === '/api/scan');
      await entries.nth(index).click();
      await scanned.catch(() => {});
      await page.waitForFunction((n) => ['Queued: ' + n, 'Already queued: ' + n]
        .includes(document.querySelector('#browser-feedback').textContent), name, { polling: 25 });
    }
    await page.click('#modal-browser [data-arg="modal-browser"]');
  } finally {
    await page.unroute(dialogRoute, noDialog);
    await page.unroute(listingRoute, listing);
  }
}

// Starts the real program and one browser before a test file's tests and stops both after
// them; the returned object holds them while the tests run.
function useProgramAndBrowser({ before, after }) {
  const run = { program: null, browser: null };
  before(async () => {
    run.program = await startProgram();
    run.browser = await launchBrowser();
  });
  after(async () => {
    await run.browser?.close();
    await run.program?.stop();
  });
  return run;
}

const text = (page, selector) => page.locator(selector).innerText();

module.exports = {
  useProgramAndBrowser, text, ORIGIN, NOT_FOUND, ABORT, startProgram, launchBrowser, openPage, fake, rawReply,
  algorithmListing, driveProfile,
  infoReply, pathItem, statusReply, formatSize, screenshot, gotoConsole, openConsole, serverJson, until,
  waitForRequest, waitForAnswer, sleep, soundsPlayed, forgetSounds, printRequests, waitForSound, queueThroughBrowser,
};
