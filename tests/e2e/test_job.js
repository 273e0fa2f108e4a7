// The sanitization workflow: queue, selection, the SHRED confirmation, the running and
// finished views, cancel, refused starts and the free-space job. Job routes that this build
// may not serve yet are faked with replies of the server's documented shapes; the last test
// runs a whole job against the real program when it has the job and certificate routes.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const h = require('./harness');

// The real program and one browser for this file.
const run = h.useProgramAndBrowser({ before, after });

const { text } = h;
const rows = (page) => page.$$eval('#queue-body tr', (trs) => trs.map((tr) => [...tr.cells].slice(1).map((td) => td.textContent)));
async function waitForDialog(log, count = 1) {
  for (let i = 0; i < 200 && log.dialogs.length < count; i += 1) await h.sleep(25);
}

// A job as the server reports it: running for `runningPolls` status requests after the
// start (a test may change job.runningPolls meanwhile), then finished (or finished at once
// after a cancel).
function fakeJob({ runningPolls = 2, certificate = true, elapsed = 61.2 } = {}) {
  const job = { started: false, polls: 0, runningPolls, cancelled: false, cancelRequests: 0, holdCancel: false,
    shredBodies: [] };
  job.status = () => {
    if (!job.started) return h.statusReply({});
    job.polls += 1;
    const running = !job.cancelled && job.polls <= job.runningPolls;
    if (running) {
      return h.statusReply({ is_running: true, progress_pct: 39.6, current_idx: 1, total_items: 2,
        current_status: 'Shredding in progress...', elapsed_seconds: 3.5 });
    }
    const done = certificate && !job.cancelled;
    return h.statusReply({ is_running: false, progress_pct: 100.0, current_idx: 2, total_items: 2,
      current_status: job.cancelled ? 'Operation cancelled by user.' : 'Sanitization complete. Certificate generated.',
      elapsed_seconds: elapsed, has_certificate: done, certificate_ready: done, bytes_written: 14336 });
  };
  job.fakes = {
    '/api/info': h.infoReply(),
    '/api/status': () => job.status(),
    '/api/shred': (request) => {
      job.shredBodies.push(JSON.parse(request.postData()));
      job.started = true;
      return { status: 'started' };
    },
    '/api/cancel': () => {
      job.cancelRequests += 1;
      if (!job.holdCancel) job.cancelled = true;
      return { success: true };
    },
    '/api/certificate/html': h.rawReply(200, '<!DOCTYPE html><title>Certificate</title><h1 id="cert">CERTIFICATE OF SANITIZATION</h1>'),
    // Every submitted path destroyed, as the real certificate reports it.
    '/api/certificate/json': () => {
      const paths = job.shredBodies.length ? job.shredBodies[0].paths : [];
      return { total_items: paths.length, successful_items: paths.length, failed_items: 0,
        items: paths.map((p) => ({ path: p, status: 'SUCCESS', error: null })) };
    },
  };
  return job;
}

const ITEMS = {
  '/srv/case-41/ledger.xlsx': h.pathItem('/srv/case-41/ledger.xlsx', 10240),
  '/srv/case-41/notes': h.pathItem('/srv/case-41/notes', 4096, 'directory'),
  '/srv/case-41/scan.pdf': h.pathItem('/srv/case-41/scan.pdf', 2048),
};

function scanFake(request) {
  const paths = JSON.parse(request.postData()).paths;
  const items = paths.map((p) => ITEMS[p] || h.pathItem(p, 0));
  const total = items.reduce((sum, item) => sum + item.size_bytes, 0);
  return { drive: h.driveProfile(), items, total_items: items.length, total_size_bytes: total,
    total_size_formatted: h.formatSize(total) };
}

test('queue, confirmation, progress, completion and the certificate at the end', async () => {
  // Running until the checks of the running view are done, however slow the machine.
  const job = fakeJob({ runningPolls: Infinity });
  const picker = { cancelled: false, items: [ITEMS['/srv/case-41/ledger.xlsx'], ITEMS['/srv/case-41/scan.pdf']], success: true };
  const { page, log } = await h.openConsole(run.browser, {
    fakes: { ...job.fakes, '/api/scan': scanFake, '/api/open-system-dialog': picker },
  });
  await h.until(page, () => document.querySelector('#algo-select').options.length === 7);

  // Two paths through the built-in browser (the page's own scan request), then the picker
  // with one duplicate.
  await h.queueThroughBrowser(page, ['/srv/case-41/ledger.xlsx', '/srv/case-41/notes']);
  assert.equal(await text(page, '#queue-count-pill'), '2 Items Queued');
  await page.click('#btn-add-files');
  await h.until(page, () => document.querySelectorAll('#queue-body tr').length === 3);
  assert.deepEqual(await rows(page), [
    ['ledger.xlsx', '/srv/case-41/ledger.xlsx', '10.00 KB', 'Ready'],
    ['notes', '/srv/case-41/notes', '4.00 KB', 'Ready'],
    ['scan.pdf', '/srv/case-41/scan.pdf', '2.00 KB', 'Ready'],
  ]);
  assert.equal(await page.getAttribute('#queue-body tr:nth-child(1) .path-text', 'title'), '/srv/case-41/ledger.xlsx');
  assert.equal(await page.getAttribute('#queue-body tr:nth-child(1) .col-status span', 'class'), 'status-ready');
  assert.equal(await text(page, '#sb-count'), 'Items: 3');
  assert.equal(await text(page, '#sb-size'), 'Total Size: 16.00 KB');
  assert.equal(await text(page, '#exec-summary'), '3 item(s) selected (16.00 KB)');
  assert.ok(await page.isChecked('#select-all'));

  // Deselect the folder: the header box turns mixed, the summary follows.
  await page.uncheck('#queue-body tr:nth-child(2) input');
  assert.equal(await text(page, '#exec-summary'), '2 item(s) selected (12.00 KB)');
  assert.ok(await page.$eval('#select-all', (box) => box.indeterminate && !box.checked));
  // A click on the mixed box selects everything; the next clears everything.
  await page.click('#select-all');
  assert.equal(await text(page, '#exec-summary'), '3 item(s) selected (16.00 KB)');
  await page.click('#select-all');
  assert.equal(await text(page, '#exec-summary'), '0 item(s) selected (0 B)');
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
    'WARNING: You are about to permanently eradicate 2 item(s) (12.00 KB, 2 file(s)).');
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
  assert.equal(job.shredBodies.length, 0);

  await page.fill('#confirm-input', '  SHRED ');
  await page.click('#btn-confirm-shred');
  await h.waitForRequest(log, (r) => r.path === '/api/shred');
  assert.ok(!(await page.locator('#modal-confirm').isVisible()));
  assert.deepEqual(job.shredBodies, [{
    paths: ['/srv/case-41/ledger.xlsx', '/srv/case-41/scan.pdf'], algorithm: 'quick_random',
    wipe_slack: true, obfuscate: true, verify: true, issue_trim: true, follow_up_wipe: true,
  }]);
  const token = (await h.serverJson('/api/csrf')).body.csrf_token;
  assert.equal(log.requests.find((r) => r.path === '/api/shred').token, token);

  // Running.
  await h.until(page, () => document.querySelector('#progress-pct').textContent === '40%');
  assert.equal(await text(page, '#progress-status'), 'Shredding in progress...');
  assert.equal(await text(page, '#sys-status-text'), 'Shredding in progress...');
  assert.equal(await text(page, '#progress-time'), '⏱️ Calculating estimated completion time...');
  assert.equal(await page.$eval('#progress-fill', (e) => e.style.width), '40%');
  assert.ok(await page.locator('#btn-cancel').isVisible());
  assert.ok(!(await page.locator('#exec-idle').isVisible()));
  await h.screenshot(page, 'running-light');
  job.runningPolls = 0;  // ends at the next poll

  // Finished.
  await page.locator('#btn-dismiss').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#progress-time'), '✓ Operation completed in 1m 1s');
  assert.equal(await text(page, '#progress-pct'), '100%');
  assert.equal(await text(page, '#sys-status-text'), 'System Ready');
  assert.equal(await text(page, '#sb-status'), 'Sanitization complete. Certificate generated.');
  assert.ok((await h.soundsPlayed(page)).includes(523.25), 'completion sound');
  assert.ok(await page.locator('#btn-view-cert').isVisible());
  assert.ok(await page.locator('#btn-save-pdf').isVisible());
  assert.ok(!(await page.locator('#btn-cancel').isVisible()));
  assert.equal(await text(page, '#sb-cert-btn'), '📜 Official Certificate Ready');
  assert.ok(await page.locator('#exec-idle').isVisible());
  assert.ok(await page.isDisabled('#btn-execute'));
  assert.equal(await text(page, '#job-outcome'), '2 of 2 item(s) destroyed.');
  // The destroyed items left the queue; the folder that was not part of the job stays.
  assert.deepEqual(await rows(page), [['notes', '/srv/case-41/notes', '4.00 KB', 'Ready']]);
  assert.equal(await text(page, '#queue-count-pill'), '1 Item Queued');
  await h.screenshot(page, 'finished-light');
  await page.click('#theme-toggle');
  await h.screenshot(page, 'finished-dark');
  await page.click('#theme-toggle');

  // The polls stop with the end of the job: none may come while the rest of this test
  // reads the certificate, prints and dismisses (checked at the end).
  const polls = job.polls;

  await page.click('#btn-view-cert');
  await page.locator('#modal-cert-viewer').waitFor({ state: 'visible' });
  const frame = page.frameLocator('#cert-frame');
  assert.equal(await frame.locator('#cert').innerText(), 'CERTIFICATE OF SANITIZATION');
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
  assert.equal(job.polls, polls, 'no status poll after the job ended');
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('cancel sends one request; a job without a certificate offers only Dismiss', async () => {
  const job = fakeJob({ runningPolls: 1000, certificate: false, elapsed: 4.4 });
  job.holdCancel = true; // the job keeps running until the pressed button has been checked
  const { page, log } = await h.openConsole(run.browser, { fakes: { ...job.fakes, '/api/scan': scanFake } });
  await h.queueThroughBrowser(page, ['/srv/case-41/scan.pdf']);
  await page.click('#btn-execute');
  await page.fill('#confirm-input', 'SHRED');
  await page.press('#confirm-input', 'Enter');
  await page.locator('#btn-cancel').waitFor({ state: 'visible' });
  await h.until(page, () => document.querySelector('#progress-pct').textContent === '40%');

  await page.click('#btn-cancel');
  assert.equal(await text(page, '#btn-cancel'), 'Cancelling...');
  assert.ok(await page.isDisabled('#btn-cancel'));
  assert.equal(await page.$eval('#btn-cancel', (b) => b.style.opacity), '0.6');
  await page.$eval('#btn-cancel', (button) => button.click()); // a second press on the disabled button
  for (let i = 0; i < 100 && job.cancelRequests === 0; i += 1) await h.sleep(50);
  // The end of the job needs polls sent after both presses; a request the second press
  // sent would be in the log before them.
  job.cancelled = true;
  await page.locator('#btn-dismiss').waitFor({ state: 'visible' });
  assert.equal(log.requests.filter((r) => r.path === '/api/cancel').length, 1);
  // Without a certificate nothing proves the file is gone: a warning, and it stays queued.
  assert.equal(await text(page, '#progress-time'), '⚠️ Job ended in 4s without a readable certificate');
  assert.deepEqual(await rows(page), [['scan.pdf', '/srv/case-41/scan.pdf', '2.00 KB', 'Not destroyed: still on disk']]);
  assert.ok(!(await page.locator('#btn-view-cert').isVisible()));
  assert.ok(!(await page.locator('#btn-save-pdf').isVisible()));
  assert.ok(!(await page.locator('#sb-cert-btn').isVisible()));
  assert.ok(!(await page.locator('#btn-cancel').isVisible()));
  assert.equal(await page.$eval('#btn-cancel', (b) => b.textContent + '|' + b.disabled + '|' + b.style.opacity),
    'Cancel Operation|false|1');

  // Adding items after the end returns to the idle view.
  await h.queueThroughBrowser(page, ['/srv/case-41/ledger.xlsx']);
  assert.ok(!(await page.locator('#progress-panel').isVisible()));
  assert.ok(await page.isEnabled('#btn-execute'));
  await page.close();
});

test('refused and failed starts return to idle with their alerts', async () => {
  const cases = [
    ['/api/shred', { __raw: true, status: 409, contentType: 'application/json; charset=utf-8',
      text: '{"error":"A sanitization job is already running.","success":false}' }, 'A sanitization job is already running.'],
    ['/api/shred', h.rawReply(500, 'boom', 'text/plain'), 'Failed to start sanitization.'],
    ['/api/shred', h.ABORT, /^Network error: /],
    ['/api/wipe-free-space', { __raw: true, status: 409, contentType: 'application/json; charset=utf-8',
      text: '{"error":"A job is already running.","success":false}' }, 'A job is already running.'],
    ['/api/wipe-free-space', h.NOT_FOUND, 'Failed to start free space wipe.'],
    ['/api/wipe-free-space', h.ABORT, /^Failed to initiate free space wipe: /],
  ];
  let reply = null;
  const { page, log } = await h.openConsole(run.browser, {
    fakes: { '/api/info': h.infoReply(), '/api/scan': scanFake, '/api/shred': () => reply, '/api/wipe-free-space': () => reply },
  });
  await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
  await h.queueThroughBrowser(page, ['/srv/case-41/scan.pdf']);
  for (const [route, caseReply, expected] of cases) {
    reply = caseReply;
    log.dialogs.length = 0;
    if (route === '/api/shred') {
      await page.click('#btn-execute');
      await page.fill('#confirm-input', 'SHRED');
      await page.click('#btn-confirm-shred');
    } else {
      await page.click('[data-action="openFreeSpaceModal"]');
      assert.equal(await text(page, '#modal-freespace .modal-body p'),
        'This will overwrite unallocated storage sectors across your volume with verified binary zeros to destroy ' +
        'traces of previously deleted files without affecting existing data.');
      await page.click('[data-action="startFreeSpaceWipe"]');
    }
    await waitForDialog(log);
    const message = log.dialogs.map((d) => d.message)[0];
    if (expected instanceof RegExp) assert.match(message, expected, route);
    else assert.equal(message, expected, route);
    assert.ok(!(await page.locator('#progress-panel').isVisible()), route);
    assert.ok(await page.locator('#exec-idle').isVisible(), route);
    assert.ok(await page.isEnabled('#btn-execute'), route);
  }
  assert.ok(!log.requests.some((r) => r.path === '/api/status'), 'no poll after a refused start');
  await page.close();
});

test('a free-space wipe keeps the idle bar above the progress panel and polls to the end', async () => {
  const job = fakeJob({ runningPolls: 1, certificate: false });
  const bodies = [];
  const { page, log } = await h.openConsole(run.browser, {
    fakes: {
      ...job.fakes,
      '/api/wipe-free-space': (request) => {
        bodies.push(JSON.parse(request.postData()));
        job.started = true;
        return { status: 'started' };
      },
    },
  });
  await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
  await page.click('[data-action="openFreeSpaceModal"]');
  await page.click('[data-action="startFreeSpaceWipe"]');
  await h.waitForRequest(log, (r) => r.path === '/api/status');
  assert.ok(await page.locator('#exec-idle').isVisible());
  assert.ok(await page.locator('#progress-panel').isVisible());
  await page.locator('#btn-dismiss').waitFor({ state: 'visible' });
  assert.deepEqual(bodies, [{ mount_point: '/' }]);
  assert.equal(log.dialogs.length, 0);
  await page.close();
});

// A whole job through the real program, once it has the job and certificate routes.
test('real job: files shredded, certificate shown, listed in the vault, deleted, vault wiped', async (t) => {
  const probe = await fetch(h.ORIGIN + '/api/certificates');
  if (probe.status === 404) {
    t.skip('skipped: this build has no certificate routes yet ("/api/certificates" answers 404)');
    return;
  }
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-targets-'));
  const files = ['alpha.txt', 'beta.bin'].map((name, index) => {
    const file = path.join(folder, name);
    fs.writeFileSync(file, Buffer.alloc(5000 * (index + 1), 0x41 + index));
    return file;
  });
  const { page, log } = await h.openConsole(run.browser, { answers: [true, true] });
  try {
    await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
    await h.queueThroughBrowser(page, files);
    assert.equal(await text(page, '#queue-count-pill'), '2 Items Queued');
    await page.click('#btn-execute');
    await page.fill('#confirm-input', ' SHRED ');
    await page.click('#btn-confirm-shred');
    await page.locator('#btn-view-cert').waitFor({ state: 'visible', timeout: 30000 });
    for (const file of files) assert.ok(!fs.existsSync(file), file + ' is gone');

    await page.click('#btn-view-cert');
    const certificateBody = page.frameLocator('#cert-frame').locator('body');
    // The frame loads after the click returns: wait for the identifier, fail if it never comes.
    await certificateBody.filter({ hasText: /VS-\d{8}-\d{6}-[0-9A-F]{12}/ }).waitFor({ timeout: 10000 });
    const frameText = await certificateBody.innerText();
    await page.click('#modal-cert-viewer .modal-close');

    await page.click('[data-action="openCertificatesModal"]');
    await h.until(page, () => /^Found 1 certificate/.test(document.querySelector('#vault-summary').textContent));
    const id = await text(page, '#vault-body .cert-id');
    assert.ok(frameText.includes(id));
    const certificateFile = path.join(run.program.appData, 'certificates', 'cert_' + id + '.json');
    assert.ok(fs.existsSync(certificateFile), 'kept on disk under the default retention policy');
    await page.click('#vault-body [data-action="deleteVaultCertificate"]');
    await h.until(page, () => document.querySelector('#vault-summary').textContent === 'Found 0 certificate(s) in audit vault.');
    assert.ok(!fs.existsSync(certificateFile));
    await page.click('#modal-certificates [data-action="purgeAllCertificatesVault"]');
    await waitForDialog(log, 3);
    assert.equal(log.dialogs[2].message, 'Vault wiped. 0 certificate record(s) destroyed.');
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
