// The sanitization workflow against the real program: queue, selection, the SHRED
// confirmation, the running and finished views, cancel, refused starts and the free-space
// job. The targets lie on a small volume of the test's own, frozen where a test must look
// at a job that is really running: its first write waits until the test thaws it.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const h = require('./harness');

// The real program and one browser for this file.
const run = h.useProgramAndBrowser({ before, after });

const { text } = h;
// Name, path, size and status; a failed target's status is its cause, shown under its path.
const rows = (page) => page.$$eval('#queue-body tr', (trs) => trs.map((tr) => {
  const [name, where, size, status] = [...tr.cells].slice(1);
  const error = where.querySelector('.item-error-block');
  return [name.textContent, where.querySelector('.path-text').textContent, size.textContent,
    error ? error.textContent.replace(/^✗ /, '') : status.textContent];
}));
const algorithmsLoaded = (page) => h.until(page, () => document.querySelector('#algo-select').options.length === 7);

let volume;
before(() => { volume = h.scratchVolume(); });
after(() => volume?.remove());

async function confirmShred(page) {
  await page.click('#btn-execute');
  await page.fill('#confirm-input', 'SHRED');
  await page.click('#btn-confirm-shred');
}

test('queue, confirmation, progress, completion and the certificate at the end', async () => {
  const ledger = volume.write('case-41/ledger.xlsx', 10240);
  volume.write('case-41/notes/minutes.txt', 4096);
  const notes = path.join(volume.mountPoint, 'case-41/notes');
  const scan = volume.write('case-41/scan.pdf', 2048);
  const { page, log } = await h.openConsole(run.browser);
  try {
    await algorithmsLoaded(page);

    // Two paths through the built-in browser (the page's own scan request), then the
    // desktop picker with one duplicate.
    await h.queueThroughBrowser(page, [ledger, notes]);
    assert.equal(await text(page, '#queue-count-pill'), '2 Targets Queued');
    await h.queueThroughPicker(page, [ledger, scan]);
    assert.deepEqual(await rows(page), [
      ['ledger.xlsx', ledger, '10.00 KB', 'Ready'],
      ['notes', notes, '4.00 KB', 'Ready'],
      ['scan.pdf', scan, '2.00 KB', 'Ready'],
    ]);
    assert.equal(await page.getAttribute('#queue-body tr:nth-child(1) .path-text', 'title'), ledger);
    assert.equal(await page.getAttribute('#queue-body tr:nth-child(1) .col-status span', 'class'), 'status-ready');
    assert.equal(await text(page, '#sb-count'), 'Targets: 3');
    assert.equal(await text(page, '#sb-size'), 'Total Size: 16.00 KB');
    assert.equal(await text(page, '#exec-summary'), '3 targets selected (16.00 KB)');
    assert.ok(await page.isChecked('#select-all'));

    // Deselect the folder: the header box turns mixed, the summary follows.
    await page.uncheck('#queue-body tr:nth-child(2) input');
    assert.equal(await text(page, '#exec-summary'), '2 targets selected (12.00 KB)');
    assert.ok(await page.$eval('#select-all', (box) => box.indeterminate && !box.checked));
    // A click on the mixed box selects everything; the next clears everything.
    await page.click('#select-all');
    assert.equal(await text(page, '#exec-summary'), '3 targets selected (16.00 KB)');
    await page.click('#select-all');
    assert.equal(await text(page, '#exec-summary'), '0 targets selected (0 B)');
    assert.ok(await page.isDisabled('#btn-execute'));
    assert.ok(await page.$eval('#select-all', (box) => !box.checked && !box.indeterminate));
    await page.check('#select-all');
    await page.uncheck('#queue-body tr:nth-child(2) input');

    // An algorithm outside the presets is what the job runs with.
    await page.click('#advanced-toggle');
    await page.selectOption('#algo-select', 'quick_random');
    await page.click('#advanced-toggle');
    await h.screenshot(page, 'queue-light');

    await h.forgetSounds(page);
    await page.click('#btn-execute');
    await page.locator('#modal-confirm').waitFor({ state: 'visible' });
    assert.deepEqual(await h.soundsPlayed(page), [300]);
    assert.equal(await text(page, '#modal-confirm .modal-title'), '⚠️ Confirm Irreversible Sanitization');
    assert.equal(await text(page, '#modal-confirm .warning-box'),
      'WARNING: You are about to permanently eradicate 2 queued targets (12.00 KB in 2 files).');
    assert.equal(await text(page, '#modal-confirm .confirm-text'),
      'The targets will be overwritten with raw write-through buffers and filesystem directory entries destroyed. ' +
      'This operation is permanent and non-recoverable.');
    assert.equal(await text(page, '#modal-confirm .confirm-prompt'), 'Enter SHRED in CAPITAL letters only to confirm:');
    assert.equal(await page.getAttribute('#confirm-input', 'placeholder'), 'Enter SHRED in CAPITAL letters');
    await h.until(page, () => document.activeElement.id === 'confirm-input');
    await h.screenshot(page, 'confirm-light');

    for (const word of ['shred', 'Shred', 'SHRED!']) {
      await page.fill('#confirm-input', word);
      assert.ok(!(await page.locator('#confirm-error').isVisible()), 'typing hides the error line');
      await page.click('#btn-confirm-shred');
      assert.equal(await text(page, '#confirm-error'),
        'Vorn Shredder: Please enter SHRED in CAPITAL letters only to confirm permanent destruction.', word);
      assert.ok(await page.locator('#modal-confirm').isVisible());
    }
    assert.ok(!log.requests.some((r) => r.path === '/api/shred'));

    volume.freeze();
    await page.fill('#confirm-input', '  SHRED ');
    await page.click('#btn-confirm-shred');
    const start = await h.waitForRequest(log, (r) => r.path === '/api/shred');
    assert.ok(!(await page.locator('#modal-confirm').isVisible()));
    assert.deepEqual(JSON.parse(start.body), {
      paths: [ledger, scan], algorithm: 'quick_random',
      wipe_slack: true, obfuscate: true, verify: true, issue_trim: true, follow_up_wipe: true,
    });
    const token = (await h.serverJson('/api/csrf')).body.csrf_token;
    assert.equal(start.token, token);

    // Running: held at the first write, nothing written yet.
    await h.until(page, () => document.querySelector('#progress-status').textContent === 'Shredding: ledger.xlsx');
    assert.equal(await text(page, '#progress-pct'), '0%');
    assert.equal(await text(page, '#sys-status-text'), 'Shredding: ledger.xlsx');
    assert.equal(await text(page, '#progress-time'), '⏱️ Calculating estimated completion time...');
    assert.equal(await page.$eval('#progress-fill', (e) => e.style.width), '0%');
    assert.ok(await page.locator('#btn-cancel').isVisible());
    assert.ok(!(await page.locator('#exec-idle').isVisible()));
    await h.screenshot(page, 'running-light');
    volume.thaw();

    // Finished.
    await page.locator('#btn-dismiss').waitFor({ state: 'visible', timeout: 30000 });
    assert.match(await text(page, '#progress-time'), /^✓ Operation completed in (\d+m )?\d+s$/);
    assert.equal(await text(page, '#progress-pct'), '100%');
    assert.equal(await text(page, '#sys-status-text'), 'System Ready');
    assert.equal(await text(page, '#sb-status'), 'Sanitization complete.');
    assert.ok((await h.soundsPlayed(page)).includes(523.25), 'completion sound');
    assert.ok(await page.locator('#btn-view-cert').isVisible());
    assert.ok(await page.locator('#btn-save-pdf').isVisible());
    assert.ok(!(await page.locator('#btn-cancel').isVisible()));
    assert.equal(await text(page, '#sb-cert-btn'), '📜 Official Certificate Ready');
    assert.ok(await page.locator('#exec-idle').isVisible());
    assert.ok(await page.isDisabled('#btn-execute'));
    assert.equal(await text(page, '#job-outcome'), 'Destroyed: 2 of 2 files.');
    assert.ok(!fs.existsSync(ledger) && !fs.existsSync(scan), 'both files are gone');
    // The destroyed items left the queue; the folder that was not part of the job stays.
    assert.deepEqual(await rows(page), [['notes', notes, '4.00 KB', 'Ready']]);
    assert.ok(fs.existsSync(path.join(notes, 'minutes.txt')));
    assert.equal(await text(page, '#queue-count-pill'), '1 Target Queued');
    await h.screenshot(page, 'finished-light');
    await page.click('#theme-toggle');
    await h.screenshot(page, 'finished-dark');
    await page.click('#theme-toggle');

    // The polls stop with the end of the job: none may come while the rest of this test
    // reads the certificate, prints and dismisses (checked at the end).
    // The idle watch (a job started elsewhere) asks with its own query, every 2 s.
    const polls = () => log.requests.filter((r) => r.path === '/api/status' && r.search !== '?watch=idle').length;
    const pollsAtEnd = polls();

    const { certificate_id: id } = await h.realJson('/api/certificate/json');
    await page.click('#btn-view-cert');
    await page.locator('#modal-cert-viewer').waitFor({ state: 'visible' });
    await page.frameLocator('#cert-frame').locator('body', { hasText: id }).waitFor();
    assert.equal(await page.$eval('#cert-frame', (f) => f.getAttribute('src')), '/api/certificate/html');
    await h.screenshot(page, 'certificate-viewer-light');
    await page.click('#modal-cert-viewer .modal-close');
    assert.equal(await page.$eval('#cert-frame', (f) => f.getAttribute('src')), 'about:blank');

    await page.click('#btn-save-pdf');
    await h.until(page, () => window.__vornTestHook.prints === 1);
    // A second print could only come from a later load of the frame: close the viewer, which
    // loads about:blank into it, and count once that load is over.
    await page.click('#modal-cert-viewer .modal-footer .btn-secondary:last-child');
    await h.until(page, () => {
      const frame = document.querySelector('#cert-frame');
      return frame.contentWindow.location.href === 'about:blank' && frame.contentDocument.readyState === 'complete';
    });
    assert.equal(await h.printRequests(page), 1, 'the print dialog opens once');

    await page.click('#btn-dismiss');
    assert.ok(!(await page.locator('#progress-panel').isVisible()));
    assert.equal(await text(page, '#progress-pct'), '0%');
    assert.equal(polls(), pollsAtEnd, 'no status poll after the job ended');
    assert.deepEqual(log.errors, []);
  } finally {
    volume.thaw();
    await page.close();
  }
});

test('cancel sends one request and ends in the warning view; what was not destroyed stays queued', async () => {
  const first = volume.write('cancel/first.bin', 4 << 20);
  const second = volume.write('cancel/second.bin', 4096);
  const { page, log } = await h.openConsole(run.browser);
  try {
    await h.queueThroughBrowser(page, [first, second]);
    volume.freeze();
    await confirmShred(page);
    await h.until(page, () => document.querySelector('#progress-status').textContent === 'Shredding: first.bin');

    // The job waits on the frozen volume, so the pressed button stays as it is until thawed.
    await page.click('#btn-cancel');
    assert.equal(await text(page, '#btn-cancel'), 'Cancelling...');
    assert.ok(await page.isDisabled('#btn-cancel'));
    assert.equal(await page.$eval('#btn-cancel', (b) => b.style.opacity), '0.6');
    await page.$eval('#btn-cancel', (button) => button.click()); // a second press on the disabled button
    await h.waitForAnswer(log, (r) => r.path === '/api/cancel');
    await h.waitForRequest(log, (r) => r.path === '/api/status' && log.requests.indexOf(r) >
      log.requests.findIndex((c) => c.path === '/api/cancel'));
    assert.equal(log.requests.filter((r) => r.path === '/api/cancel').length, 1);
    assert.ok(await page.locator('#btn-cancel').isVisible(), 'still running while the volume is frozen');
    volume.thaw();

    await page.locator('#btn-dismiss').waitFor({ state: 'visible', timeout: 30000 });
    const certificate = await h.realJson('/api/certificate/json');
    assert.equal(certificate.successful_items, 0);
    assert.match(await text(page, '#progress-time'), /^⚠️ Cancelled after (\d+m )?\d+s: Destroyed: 0 of 2 files; 2 failed or not reached\.$/);
    assert.equal(await text(page, '#progress-status'), '⚠️ Cancelled: 0 of 2 files destroyed');
    assert.ok(await page.locator('#progress-panel.outcome-warning').isVisible());
    // Both files are still on disk, queued with the certificate's reasons.
    const reason = (file) => certificate.items.find((item) => item.path === file).error;
    assert.deepEqual(await rows(page), [['first.bin', first, '4.00 MB', reason(first)],
                                        ['second.bin', second, '4.00 KB', reason(second)]]);
    assert.ok(fs.existsSync(first) && fs.existsSync(second));
    assert.ok(!(await page.locator('#btn-cancel').isVisible()));
    assert.equal(await page.$eval('#btn-cancel', (b) => b.textContent + '|' + b.disabled + '|' + b.style.opacity),
      'Cancel Operation|false|1');

    // Adding items after the end returns to the idle view.
    await h.queueThroughBrowser(page, [volume.write('cancel/third.txt', 100)]);
    assert.ok(!(await page.locator('#progress-panel').isVisible()));
    assert.ok(await page.isEnabled('#btn-execute'));
    assert.deepEqual(log.errors, []);
  } finally {
    volume.thaw();
    await page.close();
  }
});

test('refused and failed starts return to idle with their alerts', async () => {
  const busy = 'A job is already running; wait for it to finish or cancel it first.';
  const cases = [
    // Another job holds the program (started through the API on the frozen volume).
    ['/api/shred', null, busy],
    ['/api/wipe-free-space', null, busy],
    // A server without the route, and a lost connection.
    ['/api/shred', h.NOT_FOUND, 'Failed to start sanitization.'],
    ['/api/shred', h.ABORT, /^Network error: /],
    ['/api/wipe-free-space', h.NOT_FOUND, 'Failed to start free space wipe.'],
    ['/api/wipe-free-space', h.ABORT, /^Failed to initiate free space wipe: /],
  ];
  const target = volume.write('refused/report.txt', 3000);
  const holder = volume.write('refused/holder.bin', 8192);
  const { page, log } = await h.openConsole(run.browser);
  try {
    await algorithmsLoaded(page);
    await h.queueThroughBrowser(page, [target]);
    // The idle watch would soon show the holder job's progress, as it should; here it
    // is told the program is idle, so each refusal is seen on its own.
    const unwatch = await h.fake(page, '/api/status', async () => ({ ...(await h.serverJson('/api/status')).body, is_running: false }));
    volume.freeze();
    assert.equal((await h.postJson('/api/shred', { paths: [holder], algorithm: 'quick_zero' })).status, 200);
    for (const [route, reply, expected] of cases) {
      const unfake = reply ? await h.fake(page, route, reply) : null;
      log.dialogs.length = 0;
      if (route === '/api/shred') {
        await confirmShred(page);
      } else {
        await page.click('[data-action="openFreeSpaceModal"]');
        assert.equal(await text(page, '#modal-freespace .modal-body p'),
          'This will overwrite unallocated storage sectors across your volume with verified binary zeros to destroy ' +
          'traces of previously deleted files without affecting existing data.');
        await page.click('[data-action="startFreeSpaceWipe"]');
      }
      await h.waitForDialogs(log, 1);
      const message = log.dialogs.map((d) => d.message)[0];
      if (expected instanceof RegExp) assert.match(message, expected, route);
      else assert.equal(message, expected, route);
      assert.ok(!(await page.locator('#progress-panel').isVisible()), route);
      assert.ok(await page.locator('#exec-idle').isVisible(), route);
      assert.ok(await page.isEnabled('#btn-execute'), route);
      if (unfake) await unfake();
    }
    assert.ok(!log.requests.some((r) => r.path === '/api/status' && r.search !== '?watch=idle'), 'no poll after a refused start');
    assert.ok(fs.existsSync(target), 'nothing was started on the queued file');
    await unwatch();
  } finally {
    await h.postJson('/api/cancel', {});
    volume.thaw();
    await h.waitUntilIdle();
    await page.close();
  }
});

test('a free-space wipe keeps the idle bar above the progress panel and polls to the end', async () => {
  // The system drive, as the console sees it, is the test's volume: that is what it fills.
  const { page, log } = await h.openConsole(run.browser, {
    fakes: { '/api/info': await h.infoWithDrive(h.DRIVES.ext4At(volume.mountPoint)) },
  });
  try {
    await algorithmsLoaded(page);
    await page.click('[data-action="openFreeSpaceModal"]');
    assert.equal(await text(page, '#freespace-target'), volume.mountPoint + ' (EXT4)');
    await page.click('[data-action="startFreeSpaceWipe"]');
    await h.waitForRequest(log, (r) => r.path === '/api/status');
    assert.ok(await page.locator('#exec-idle').isVisible());
    assert.ok(await page.locator('#progress-panel').isVisible());
    await page.locator('#btn-dismiss').waitFor({ state: 'visible', timeout: 30000 });
    assert.deepEqual(JSON.parse(log.requests.find((r) => r.path === '/api/wipe-free-space').body),
      { mount_point: volume.mountPoint });
    assert.match(await text(page, '#progress-time'), /^✓ Operation completed in /);
    assert.ok(!(await page.locator('#btn-view-cert').isVisible()), 'a free-space job has no certificate');
    assert.equal(log.dialogs.length, 0);
  } finally {
    await page.close();
  }
});

test('a job from the command line shows in the console as it runs, and ends there', async () => {
  const target = volume.write('from-cli/report.txt', 8192);
  const { page } = await h.openConsole(run.browser);
  try {
    await algorithmsLoaded(page);
    volume.freeze();
    const home = run.program.home;
    const cli = spawn(process.env.VORN_BINARY || path.join(__dirname, '..', '..', 'build', 'vorn-shredder'),
      ['shred', '--yes', '--json', target],
      { env: { PATH: process.env.PATH, XDG_DATA_HOME: home, HOME: home, USER: 'auditor', TMPDIR: home },
        stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    cli.stdout.on('data', (chunk) => { stdout += chunk; });
    const exited = new Promise((resolve) => cli.once('exit', resolve));
    // Nothing was started from this page: it finds the job by itself.
    await h.until(page, () => document.querySelector('#progress-status').textContent === 'Shredding: report.txt', undefined, 15000);
    assert.ok(await page.locator('#btn-cancel').isVisible());
    volume.thaw();
    assert.equal(await exited, 0);
    const report = JSON.parse(stdout);
    await page.locator('#btn-dismiss').waitFor({ state: 'visible', timeout: 30000 });
    assert.equal(await text(page, '#sb-status'), 'Sanitization complete.');
    assert.equal(await text(page, '#job-outcome'), 'Destroyed: 1 of 1 file.');
    const shown = (await h.serverJson('/api/status')).body.certificate_id;
    assert.equal(shown, report.certificate.id);
    assert.ok(!fs.existsSync(target));
  } finally {
    volume.thaw();
    await page.close();
  }
});
