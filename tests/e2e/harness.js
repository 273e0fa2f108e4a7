// Starts the real vorn-shredder with its own data folder, opens its console in Debian's
// Chromium through playwright-core, and records what the page says and asks. Tests drive
// the real program with real files; the few replies this machine cannot produce (another
// medium, a desktop dialog's answer, a missing route, a lost connection) are made here
// from the program's own replies, and test_fakes.js holds each against a real one.
'use strict';

const { execFileSync, spawn } = require('node:child_process');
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

// Ends what is left of the process group `id` (the program's own), waiting for the end.
async function endProcessGroup(id) {
  const signal = (name) => {
    try {
      process.kill(-id, name);
      return true;
    } catch (_) {
      return false; // the group is gone
    }
  };
  signal('SIGTERM');
  for (let wait = 0; wait < 200 && signal(0); wait += 1) await sleep(25);
  signal('SIGKILL');
}

// Scratch volumes still frozen: a program cannot stop while its job waits on one.
const frozenVolumes = new Set();

// One run of the program with a fresh data folder. `prepare(home)` runs before the start
// and may return { env, cwd } for the program (a display, a working folder).
async function startProgram({ prepare } = {}) {
  if (await portIsOpen()) throw new Error('port 8899 is already in use: stop the other vorn-shredder first');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-'));
  const extra = (prepare && prepare(home)) || {};
  const hasWindow = Boolean(extra.env && extra.env.DISPLAY);
  const program = {
    home,
    appData: path.join(home, 'VornShredder'),
    child: null,
    async stop() {
      for (const volume of frozenVolumes) volume.thaw();
      await program.halt();
      fs.rmSync(home, { recursive: true, force: true });
    },
    // Stops the program and starts it again on the same data folder, with `change(appData)`
    // run in between (a vault file edited by hand, for one).
    async restart(change) {
      await program.halt();
      if (change) change(program.appData);
      await program.launch();
    },
    async halt() {
      const child = program.child;
      if (child && child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      // The window's web processes may outlive the program a moment, writing into its home.
      if (child && hasWindow) await endProcessGroup(child.pid);
      while (await portIsOpen()) await sleep(25);
    },
    async launch() {
      const child = spawn(BINARY, [], {
        env: { PATH: process.env.PATH, XDG_DATA_HOME: home, HOME: home, USER: 'auditor', TMPDIR: home, ...extra.env },
        cwd: extra.cwd,
        // With a window, a process group of its own, so that its web processes end with it.
        detached: hasWindow,
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      program.child = child;
      let stderr = '';
      child.stderr.on('data', (chunk) => { stderr += chunk; });
      child.stdout.resume();
      const deadline = Date.now() + 10000;
      while (!(await portIsOpen())) {
        if (child.exitCode !== null || Date.now() > deadline) throw new Error('the program did not start serving: ' + stderr);
        await sleep(25);
      }
    },
  };
  await program.launch();
  return program;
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

// ---------------------------------------------------------------------------------------
// Replies a test may fake. Only these: a reply made below for that route, NOT_FOUND (a
// server without the route) or ABORT (the connection lost).

const MADE_FOR = Symbol('made for route');

// Marks `value` as made for `route` (the mark is not part of the JSON sent).
function madeFor(route, value) {
  Object.defineProperty(value, MADE_FOR, { value: route });
  return value;
}

const ABORT = Symbol('abort');

// The server's reply for a path it does not know (test_fakes.js compares it with the real one).
const NOT_FOUND = madeFor('*', { __raw: true, status: 404, contentType: 'text/plain; charset=UTF-8', text: 'Endpoint not found' });

function checkFakeReply(routePath, reply) {
  if (reply === ABORT || reply === NOT_FOUND) return;
  if (reply && reply[MADE_FOR] === routePath) return;
  throw new Error('fake reply for ' + routePath + ' was not made from a real reply by the harness: ' +
    JSON.stringify(reply));
}

// Serves `handler` (a reply, or a function of the request giving one) for one API path,
// query ignored. Resolves with a function that lets the real server answer again.
async function fake(page, routePath, handler) {
  if (typeof handler !== 'function') checkFakeReply(routePath, handler);
  const matches = (url) => url.origin === ORIGIN && url.pathname === routePath;
  const serve = async (route) => {
    const reply = typeof handler === 'function' ? await handler(route.request()) : handler;
    try {
      checkFakeReply(routePath, reply);
    } catch (error) {
      console.error(error.message);
      await route.abort();
      return;
    }
    if (reply === ABORT) {
      await route.abort();
    } else if (reply.__raw) {
      await route.fulfill({ status: reply.status, contentType: reply.contentType, body: reply.text });
    } else {
      await route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8', body: JSON.stringify(reply) });
    }
  };
  await page.route(matches, serve);
  return () => page.unroute(matches, serve);
}

// Where the shape of `fake` (its members and their JSON types, all the way down) differs
// from `real`. Texts the server may leave out it sends as null, so a string and a null
// match. An array element matches when it has the shape of some element of the real array.
function shapeDifferences(fake, real, where = '$') {
  const kind = (value) => (value === null ? 'null' : Array.isArray(value) ? 'array' : typeof value);
  const [fakeKind, realKind] = [kind(fake), kind(real)];
  if (fakeKind !== realKind) {
    const texts = new Set([fakeKind, realKind]);
    if (texts.has('null') && texts.has('string')) return [];
    return [where + ': ' + fakeKind + ' where the server sends ' + realKind];
  }
  if (fakeKind === 'array') {
    return fake.flatMap((element, index) => {
      const at = where + '[' + index + ']';
      if (real.length === 0) return [at + ': the server sent no element to compare with'];
      const tries = real.map((candidate) => shapeDifferences(element, candidate, at));
      return tries.some((found) => found.length === 0) ? [] : tries[Math.min(index, real.length - 1)];
    });
  }
  if (fakeKind !== 'object') return [];
  const missing = Object.keys(real).filter((key) => !(key in fake)).map((key) => where + '.' + key + ': missing');
  const extra = Object.keys(fake).filter((key) => !(key in real)).map((key) => where + '.' + key + ': not sent by the server');
  const inner = Object.keys(fake).filter((key) => key in real)
    .flatMap((key) => shapeDifferences(fake[key], real[key], where + '.' + key));
  return [...missing, ...extra, ...inner];
}

// Changes members of a real reply in place; a member the reply lacks, or a value of
// another type, is refused, so an override can never invent a shape.
function override(real, fields, where = 'reply') {
  for (const [key, value] of Object.entries(fields)) {
    if (!(key in real)) throw new Error(where + ' has no member "' + key + '"');
    const differences = shapeDifferences(value, real[key], where + '.' + key);
    if (differences.length) throw new Error('override changes the shape: ' + differences.join('; '));
    real[key] = value;
  }
  return real;
}

// Storage profiles this machine does not have, as members that differ from the real
// profile of the system drive; the texts are the server's own for such media.
const SOLID_STATE = {
  is_ssd: true, is_rotational: false, recommended_standard: 'NIST SP 800-88 Rev. 2 (Clear) + Hardware TRIM',
  advisory_warning: 'Storage media is Solid State (SSD/NVMe). A single-pass overwrite with cluster slack zeroing and ' +
    'OS TRIM deallocate is optimal to prevent premature NAND wear.',
};
const ROTATING = { is_ssd: false, is_nvme: false, is_rotational: true, advisory_warning: null,
  recommended_standard: 'NIST SP 800-88 Rev. 2 (Clear)' };
const FIXED = { is_removable: false, is_network: false, is_cloud_synced: false, cloud_provider: null };
const IN_PLACE = { overwrite_reach: 'in_place', reach_advisory: null };
const ADVICE = {
  copy_on_write: 'Copy-on-write file system: overwrites are written to new blocks and the original blocks are only ' +
    'freed. The job follows the items with a free-space wipe of this volume; content that a snapshot or a ' +
    'reflinked copy still holds cannot be reached and is reported as such.',
  log_structured: 'Log-structured file system: every write is appended elsewhere and the old data stays until the file ' +
    'system reclaims it. The job follows the items with a free-space wipe of this volume.',
};
const DRIVES = {
  nvme: { ...SOLID_STATE, ...FIXED, ...IN_PLACE, is_nvme: true, storage_type: 'nvme_ssd', mount_point: '/',
    filesystem: 'EXT4', total_bytes: 107374182400, free_bytes: 52613349376 },
  usbSsd: { ...SOLID_STATE, ...FIXED, is_nvme: false, is_removable: true, storage_type: 'usb_flash', mount_point: '/',
    filesystem: 'EXT4' },
  usbStick: { ...ROTATING, ...FIXED, is_removable: true, storage_type: 'usb_flash', mount_point: '/media/stick',
    filesystem: 'VFAT' },
  hdd: { ...ROTATING, ...FIXED, storage_type: 'hdd', mount_point: '/', filesystem: 'EXT4' },
  networkShare: { ...ROTATING, ...FIXED, is_network: true, storage_type: 'network_share', mount_point: '/',
    filesystem: 'EXT4' },
  btrfsSystem: { mount_point: '/', filesystem: 'BTRFS', overwrite_reach: 'copy_on_write',
    reach_advisory: ADVICE.copy_on_write },
  // The system drive reported at `mountPoint` (a scratch volume of the test's own).
  ext4At: (mountPoint) => ({ ...IN_PLACE, mount_point: mountPoint, filesystem: 'EXT4' }),
  // A removable F2FS volume mounted at `mountPoint`.
  f2fsStick: (mountPoint) => ({ ...SOLID_STATE, ...FIXED, is_nvme: false, is_removable: true, storage_type: 'usb_flash',
    mount_point: mountPoint, filesystem: 'F2FS', overwrite_reach: 'log_structured', reach_advisory: ADVICE.log_structured }),
};

// The real /api/info with the system drive's profile changed to `drive`.
async function infoWithDrive(drive) {
  const info = await realJson('/api/info');
  override(info.drive, drive, 'drive');
  return madeFor('/api/info', info);
}

// The page's scans answered by the real server, with the drive profile changed to
// `drive()` when that gives one.
async function fakeScanDrive(page, drive) {
  await page.route((url) => url.origin === ORIGIN && url.pathname === '/api/scan', async (route) => {
    const response = await route.fetch();
    const reply = await response.json();
    const profile = drive();
    // The items are then said to lie on that volume.
    if (profile) {
      override(reply.drive, profile, 'drive');
      reply.volumes = [reply.drive];
    }
    await route.fulfill({ response, json: reply });
  });
}

// What the desktop dialogs answer when an operator picks or saves (test_fakes.js holds
// each against the real dialog on a virtual display). Picked items are the real scan's.
const desktopAnswers = {
  pickerCancelled: () => madeFor('/api/open-system-dialog', { cancelled: true, items: [], success: true }),
  pickerChose: (items) => madeFor('/api/open-system-dialog', { cancelled: false, items, success: true }),
  saveWritten: (file) => madeFor('/api/certificate/save', { path: file, success: true }),
  saveCancelled: () => madeFor('/api/certificate/save', { cancelled: true, success: false }),
};

// A real reply of the program, kept to be served again later (a reply of the program's
// first minutes, once it would answer otherwise).
async function recordReply(routePath) {
  const response = await fetch(ORIGIN + routePath);
  return madeFor(routePath, { __raw: true, status: response.status, contentType: response.headers.get('content-type'),
    text: await response.text() });
}

// ---------------------------------------------------------------------------------------
// The real program, asked outside the browser.

async function serverJson(routePath, init = {}) {
  const response = await fetch(ORIGIN + routePath, init);
  return { status: response.status, body: await response.json() };
}

// A document of the program as text (a certificate page), failing on any other answer.
async function serverText(routePath) {
  const response = await fetch(ORIGIN + routePath);
  if (response.status !== 200) throw new Error(routePath + ' answered ' + response.status);
  return response.text();
}

async function realJson(routePath) {
  const reply = await serverJson(routePath);
  if (reply.status !== 200) throw new Error(routePath + ' answered ' + reply.status);
  return reply.body;
}

// A POST with the request token, as the console sends it.
async function postJson(routePath, body) {
  const token = (await serverJson('/api/csrf')).body.csrf_token;
  return serverJson(routePath, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': token },
    body: JSON.stringify(body) });
}

// The real scan items of these paths.
async function scanItems(paths) {
  const reply = await postJson('/api/scan', { paths });
  if (reply.status !== 200) throw new Error('/api/scan answered ' + reply.status);
  return reply.body.items;
}

async function waitUntilIdle(timeout = 30000) {
  const deadline = Date.now() + timeout;
  while ((await serverJson('/api/status')).body.is_running) {
    if (Date.now() > deadline) throw new Error('the job is still running');
    await sleep(25);
  }
}

// Runs a real shred job through the API and returns its certificate. No follow-up wipe:
// on a copy-on-write /tmp it would fill a volume that is not ours.
async function shredThroughApi(paths, algorithm = 'quick_zero') {
  const started = await postJson('/api/shred', { paths, algorithm, follow_up_wipe: false });
  if (started.status !== 200) throw new Error('the job did not start: ' + JSON.stringify(started.body));
  await waitUntilIdle();
  return realJson('/api/certificate/json');
}

// ---------------------------------------------------------------------------------------
// Targets: real files in folders the test creates, removed by remove().

function targetFolder(name = 'targets') {
  const folder = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-' + name + '-')));
  return { folder, write: (relative, bytes) => writeFile(folder, relative, bytes),
    remove: () => fs.rmSync(folder, { recursive: true, force: true }) };
}

function writeFile(folder, relative, bytes) {
  const file = path.join(folder, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, typeof bytes === 'number' ? Buffer.alloc(bytes, 0x5a) : bytes);
  return file;
}

const run = (program, ...args) => execFileSync(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });

// A small ext4 image (or another file system's, by its mkfs command) loop-mounted in a
// folder of our own (root). Freezing it holds every write there, so a job on its files
// stays really running until thawed.
function scratchVolume(sizeMiB = 16, mkfs = ['mkfs.ext4', '-q', '-F']) {
  const folder = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-volume-')));
  const image = path.join(folder, 'volume.img');
  const mountPoint = path.join(folder, 'mnt');
  fs.writeFileSync(image, Buffer.alloc(0));
  fs.truncateSync(image, sizeMiB << 20);
  run(...mkfs, image);
  fs.mkdirSync(mountPoint);
  run('mount', '-o', 'loop', image, mountPoint);
  const volume = {
    mountPoint,
    write: (relative, bytes) => writeFile(mountPoint, relative, bytes),
    freeze() {
      run('fsfreeze', '-f', mountPoint);
      frozenVolumes.add(volume);
    },
    thaw() {
      if (!frozenVolumes.delete(volume)) return;
      run('fsfreeze', '-u', mountPoint);
    },
    remove() {
      volume.thaw();
      try {
        run('umount', mountPoint);
      } catch (_) {
        run('umount', '-l', mountPoint);
      }
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
  return volume;
}

// ---------------------------------------------------------------------------------------
// Driving the console.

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

// Resolves when `predicate` (run in the page) holds.
async function until(page, predicate, arg, timeout = 5000) {
  await page.waitForFunction(predicate, arg, { timeout, polling: 25 });
}

// Resolves with the first request matching `predicate` the page has sent.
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

// Resolves once `count` alerts or confirm boxes have shown.
async function waitForDialogs(log, count, timeout = 5000) {
  const deadline = Date.now() + timeout;
  while (log.dialogs.length < count && Date.now() < deadline) await sleep(25);
}

// In the built-in browser (open), goes folder by folder to `folder`, as an operator clicks.
async function browseTo(page, folder) {
  await until(page, () => document.querySelector('#browser-path').value !== '');
  for (let step = 0; step < 64; step += 1) {
    const here = await page.inputValue('#browser-path');
    if (here === folder) return;
    const prefix = here === '/' ? '/' : here + '/';
    if (folder.startsWith(prefix)) {
      const next = prefix + folder.slice(prefix.length).split('/')[0];
      await page.click('#browser-list .browser-name.is-folder[title="' + next + '"]');
    } else {
      await page.click('#modal-browser [data-action="browserUp"]');
    }
    await until(page, (before) => document.querySelector('#browser-path').value !== before, here);
  }
  throw new Error('could not browse to ' + folder);
}

// Queues real paths as an operator does without a desktop session: "Add File(s)...",
// the desktop dialog is unavailable, so the built-in browser opens; there, folder by
// folder to each path's folder and "Queue" on its entry (the page's own scan request).
async function queueThroughBrowser(page, paths) {
  await page.click('#btn-add-files');
  await page.locator('#modal-browser').waitFor({ state: 'visible' });
  for (const target of paths) {
    await browseTo(page, path.posix.dirname(target));
    const name = path.posix.basename(target);
    const entry = page.locator('#browser-list .browser-entry', { has: page.locator('[title="' + target + '"]') });
    await entry.locator('[data-browser-add]').click();
    await until(page, (n) => ['Queued: ' + n, 'Already queued: ' + n]
      .includes(document.querySelector('#browser-feedback').textContent), name);
  }
  await page.click('#modal-browser [data-arg="modal-browser"]');
}

// Queues real paths through the desktop file dialog, whose answer (the real scan's items
// of these paths) is played by the harness: any path can be queued this way.
async function queueThroughPicker(page, paths) {
  const before = await page.locator('#queue-body tr:not(.empty-row)').count();
  const unfake = await fake(page, '/api/open-system-dialog', desktopAnswers.pickerChose(await scanItems(paths)));
  try {
    await page.click('#btn-add-files');
    await until(page, (count) => document.querySelectorAll('#queue-body tr:not(.empty-row)').length > count, before);
  } finally {
    await unfake();
  }
}

// Starts the real program and one browser before a test file's tests and stops both after
// them; the returned object holds them while the tests run. `started(program)` runs once
// both are up (a file's other before hooks may run alongside this one).
function useProgramAndBrowser({ before, after, started }) {
  const state = { program: null, browser: null };
  before(async () => {
    state.program = await startProgram();
    state.browser = await launchBrowser();
    if (started) await started(state.program);
  });
  after(async () => {
    await state.browser?.close();
    await state.program?.stop();
  });
  return state;
}

const text = (page, selector) => page.locator(selector).innerText();

module.exports = {
  useProgramAndBrowser, text, ORIGIN, NOT_FOUND, ABORT, startProgram, launchBrowser, openPage, fake,
  shapeDifferences, override, DRIVES, infoWithDrive, fakeScanDrive, desktopAnswers, recordReply,
  serverJson, serverText, realJson, postJson, scanItems, waitUntilIdle, shredThroughApi, targetFolder, scratchVolume,
  screenshot, gotoConsole, openConsole, until, waitForRequest, waitForAnswer, waitForDialogs, sleep,
  soundsPlayed, forgetSounds, printRequests, waitForSound, browseTo, queueThroughBrowser, queueThroughPicker,
};
