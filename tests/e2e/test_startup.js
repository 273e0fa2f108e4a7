// The console shell: start-up order and the request token, status bar, help dialog and its
// stacking, sounds, and the screens whose routes a server may not have.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const h = require('./harness');

// The real program and one browser for this file.
const run = h.useProgramAndBrowser({ before, after });

const { text } = h;
// The idle watch for a job started elsewhere asks every 2 s, whatever start-up does.
const apiCalls = (log) => log.requests.filter((r) => r.path.startsWith('/api/') && r.search !== '?watch=idle')
  .map((r) => r.method + ' ' + r.path);

test('start-up runs language, token, information, settings twice, update check; POSTs carry the token', async () => {
  // An NVMe system drive, which this machine may not have; the rest of the reply is real.
  const { page, log } = await h.openConsole(run.browser, { fakes: { '/api/info': await h.infoWithDrive(h.DRIVES.nvme) } });
  await h.waitForRequest(log, (r) => r.path === '/api/check-update');
  await h.until(page, () => document.querySelector('#algo-select').options.length === 7);

  // The stored language is asked for first, so the page is shown in it from the start.
  assert.deepEqual(apiCalls(log), ['GET /api/i18n', 'GET /api/csrf', 'GET /api/info', 'GET /api/settings',
    'GET /api/central-record', 'GET /api/settings', 'GET /api/check-update']);
  assert.ok(log.requests.filter((r) => r.method === 'GET').every((r) => r.token === undefined), 'reads carry no token');
  assert.ok(!log.console.some((line) => /i18n|Language refused/.test(line)), 'English is served');
  assert.deepEqual(log.errors, []);

  const labels = await page.$$eval('#algo-select option', (options) => options.map((o) => o.value + '|' + o.textContent));
  assert.deepEqual(labels, [
    'nist_clear|NIST SP 800-88 Rev. 2 (Clear) (1 pass)',
    'dod_3pass|DoD 5220.22-M (3-Pass) (3 passes)',
    'quick_zero|Quick Overwrite (Single Pass Zeros) (1 pass)',
    'quick_random|Quick Random (Single Pass CSPRNG) (1 pass)',
    'nist_purge|NIST SP 800-88 Rev. 2 (Purge / 3-Pass) (3 passes)',
    'dod_7pass|DoD 5220.22-M ECE (7-Pass) (7 passes)',
    'gutmann|Peter Gutmann (35-Pass) (35 passes)',
  ]);
  assert.equal(await page.inputValue('#algo-select'), 'nist_clear');
  assert.ok(await page.isChecked('#radio-quick'));
  assert.equal(await text(page, '#sb-media-label'), 'NVMe SSD');
  assert.equal(await page.getAttribute('#sb-media', 'title'), 'NVMe SSD (EXT4) on /');
  assert.equal(await text(page, '#smart-tip'),
    '💡 Smart Tip: Detected NVMe SSD. 1-Pass Quick & Secure is optimal to preserve flash lifespan.');

  assert.deepEqual(await page.$$eval('.storage-facts dd', (dd) => dd.map((d) => d.textContent)),
    ['/ (EXT4)', 'NVMe SSD', '49.00 GB free of 100.00 GB', 'NIST SP 800-88 Rev. 2 (Clear) + Hardware TRIM']);

  // The page as loaded, before the queue has ever changed.
  assert.equal(await text(page, '#sys-status-text'), 'System Ready');
  assert.equal(await text(page, '#sb-count'), 'Targets: 0');
  assert.equal(await text(page, '#sb-size'), 'Total Size: 0 B');
  assert.equal(await text(page, '#sb-status'), 'Ready');
  assert.equal(await text(page, '#queue-count-pill'), '0 Targets Queued');
  assert.equal(await text(page, '#exec-summary'), '0 items selected (0 B)');
  assert.equal(await text(page, '#queue-body .empty-title'), 'Queue is Empty');
  assert.equal(await text(page, '#queue-body .empty-text'),
    'No files or directories queued for sanitization. Use the buttons above or drag items into this window.');
  assert.ok(!(await page.locator('#sb-cert-btn').isVisible()));
  await h.screenshot(page, 'main-light');
  await page.click('#theme-toggle');
  await h.screenshot(page, 'main-dark');
  await page.click('#theme-toggle');

  // Nothing to shred: the button is disabled, looks it, and a click asks nothing.
  assert.ok(await page.isDisabled('#btn-execute'));
  assert.ok(Number(await page.$eval('#btn-execute', (b) => getComputedStyle(b).opacity)) < 0.6);
  await page.$eval('#btn-execute', (button) => button.click());
  assert.deepEqual(log.dialogs, []);

  // A state-changing request carries the token the server handed out. Without a native
  // dialog the picker falls back to the built-in browser.
  const token = (await h.serverJson('/api/csrf')).body.csrf_token;
  assert.match(token, /^[a-z_]{29}$/);
  await page.click('#btn-add-files');
  await page.locator('#modal-browser').waitFor({ state: 'visible' });
  const picker = log.requests.find((r) => r.path === '/api/open-system-dialog');
  assert.equal(picker.token, token);
  assert.deepEqual(JSON.parse(picker.body), { type: 'file' });
  assert.equal(await text(page, '#btn-add-files .pill-label'), 'Add File(s)...');
  await page.close();
});

test('dragging highlights the drop card; a drop opens the file picker instead of the page', async () => {
  const { page, log } = await h.openConsole(run.browser, {
    fakes: { '/api/open-system-dialog': h.desktopAnswers.pickerCancelled() },
  });
  const files = await page.evaluateHandle(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['secret'], 'secret.txt', { type: 'text/plain' }));
    return transfer;
  });
  await page.dispatchEvent('#queue-body', 'dragenter', { dataTransfer: files });
  assert.ok(await page.$eval('#drop-card', (card) => card.classList.contains('dragover')));
  await page.dispatchEvent('#queue-body', 'drop', { dataTransfer: files });
  await h.waitForRequest(log, (r) => r.path === '/api/open-system-dialog');
  assert.ok(!(await page.$eval('#drop-card', (card) => card.classList.contains('dragover'))));
  assert.deepEqual(JSON.parse(log.requests.find((r) => r.path === '/api/open-system-dialog').body), { type: 'file' });
  assert.equal(new URL(page.url()).pathname, '/', 'the page stays');
  assert.ok(!(await page.locator('#modal-browser').isVisible()), 'a cancelled picker opens no fallback');
  await page.close();
});

test('without token or information the page stays usable and POSTs go out with an empty token', async () => {
  const { page, log } = await h.openPage(run.browser);
  await h.fake(page, '/api/csrf', h.ABORT);
  await h.fake(page, '/api/info', h.NOT_FOUND);
  await h.gotoConsole(page);
  await h.waitForRequest(log, (r) => r.path === '/api/info');
  for (let i = 0; i < 200 && !log.console.some((line) => line.startsWith('Failed to load system info:')); i += 1) await h.sleep(25);

  assert.ok(log.console.some((line) => line.startsWith('Could not fetch CSRF token:')));
  assert.ok(log.console.some((line) => line.startsWith('Failed to load system info:')));
  assert.deepEqual(apiCalls(log), ['GET /api/i18n', 'GET /api/csrf', 'GET /api/info'], 'the sequence ends at the failed step');
  assert.equal(await page.locator('#algo-select option').count(), 0);
  assert.equal(await text(page, '#sb-media-label'), 'Storage Media');
  assert.ok(!(await page.locator('#storage-card').isVisible()));

  // The settings save goes out with an empty token; the server refuses it and the
  // console shows the server's own error text.
  await page.click('.settings-btn');
  await page.locator('#modal-settings').waitFor({ state: 'visible' });
  await page.click('#btn-save-settings');
  await h.waitForRequest(log, (r) => r.method === 'POST' && r.path === '/api/settings');
  const save = log.requests.find((r) => r.method === 'POST' && r.path === '/api/settings');
  assert.equal(save.token, '');
  const refusal = await h.serverJson('/api/settings', { method: 'POST', body: '{}' });
  assert.equal(refusal.status, 403);
  await h.until(page, () => document.querySelector('#modal-settings').style.display === 'flex');
  for (let i = 0; i < 40 && log.dialogs.length === 0; i += 1) await h.sleep(25);
  assert.deepEqual(log.dialogs.map((d) => d.message), [refusal.body.error]);
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('help opens with F1 and from the status bar, and lies beneath the vault', async () => {
  const { page, log } = await h.openConsole(run.browser);
  await page.keyboard.press('F1');
  const help = page.locator('#modal-help');
  await help.waitFor({ state: 'visible' });
  assert.equal(await text(page, '#modal-help .modal-title'), 'Help & Documentation');
  assert.equal(await text(page, '#modal-help .modal-subtitle'), 'User Guide, Security Standards & Technical Erasure Matrix');
  assert.equal(await text(page, '#modal-help .help-section-title'), '🚀 Quick Start Guide');
  assert.deepEqual(await page.$$eval('.help-steps strong', (els) => els.map((e) => e.textContent)),
    ['Add Items:', 'Choose Policy:', 'Destroy:']);
  assert.equal(await text(page, '.reassure-title'), '🔒 What Shredding Guarantees');
  assert.ok(!(await page.locator('.matrix-table').isVisible()), 'the matrix starts closed');
  await page.click('.help-matrix summary');
  assert.equal(await text(page, '.help-matrix summary'),
    '🛡️ Technical Erasure Matrix (For IT Professionals & Forensic Auditors) (Click to view)');
  const rows = await page.$$eval('.matrix-table tbody tr', (trs) => trs.map((tr) =>
    [...tr.cells].map((td) => td.textContent).concat(getComputedStyle(tr.cells[1]).color)));
  assert.deepEqual(rows, [
    // On Linux the engine texts name what this build really calls.
    ['File Content', '✅ Purged', 'Multi-pass overwrite in place through one open file; every pass flushed to the device with fsync() before the next', 'rgb(5, 150, 105)'],
    ['Cluster Slack', '✅ Purged', 'Trailing bytes padded and cleared up to physical sector boundaries (4KB)', 'rgb(5, 150, 105)'],
    ['Filename & Dates', '⚠️ Partly', "Files renamed 3 times with random characters (Scramble Names), then unlinked; folders renamed, then removed; dates are not changed. On ext4 each removed folder's directory blocks are written out first, so they keep no names; the journal keeps earlier names until overwritten, or until the job erases it (as root). btrfs keeps them in freed metadata blocks", 'rgb(217, 119, 6)'],
    ['RAM Buffers', '✅ Purged', 'One overwrite buffer per file, zeroed after every 1 MiB chunk is written and before it is released', 'rgb(5, 150, 105)'],
    ['SSD Wear Cells', '⚠️ FTL Managed', 'fstrim run on each solid-state volume after the job (needs root); NIST SP 800-88 recommends 1-pass Clear on flash drives', 'rgb(217, 119, 6)'],
    ['Cloud Revisions', '⚠️ Remote Host', 'Remote server version history (Dropbox/OneDrive) retains past backups if cloud sync was active', 'rgb(217, 119, 6)'],
  ]);
  await h.screenshot(page, 'help-light');
  await page.click('#modal-help .modal-footer .btn');
  assert.ok(!(await help.isVisible()));

  await page.click('.help-hint');
  await help.waitFor({ state: 'visible' });
  await page.click('#modal-help .modal-footer .btn');

  // With the vault open, F1 opens help beneath it until the vault closes.
  await page.click('[data-action="openCertificatesModal"]');
  await page.locator('#modal-certificates').waitFor({ state: 'visible' });
  await page.keyboard.press('F1');
  assert.ok(await help.isVisible());
  const onTop = () => page.evaluate(() => document.elementFromPoint(540, 370).closest('.modal-overlay').id);
  assert.equal(await onTop(), 'modal-certificates');
  await page.click('#modal-certificates .modal-footer .btn');
  assert.equal(await onTop(), 'modal-help');
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('sounds: the start-up click is heard; with Audio Alerts unticked nothing plays', async () => {
  const { page } = await h.openConsole(run.browser);
  await h.waitForSound(page, 800);
  await page.click('#advanced-toggle');
  await page.uncheck('#chk-sound');
  await h.forgetSounds(page);
  await page.click('#preset-thorough');
  await page.click('#theme-toggle');
  await page.keyboard.press('F1');
  await page.click('#modal-help .modal-footer .btn');
  await page.keyboard.press('F1');
  await page.keyboard.press('Escape');
  await page.locator('#modal-help').waitFor({ state: 'hidden' });
  assert.deepEqual(await h.soundsPlayed(page), []);

  await page.check('#chk-sound');
  await page.click('#preset-quick');
  assert.deepEqual(await h.soundsPlayed(page), [800]);
  await page.close();
});

test('screens whose routes a server lacks end in their failure texts; a folder gone meanwhile is named', async () => {
  // The privacy scan and the volume list are served now: a server without them is played by fakes.
  const { page, log } = await h.openConsole(run.browser,
    { fakes: { '/api/privacy-scan': h.NOT_FOUND, '/api/volumes': h.NOT_FOUND } });

  await page.click('[data-action="openVolumeWipeModal"]');
  await page.locator('#modal-volume-wipe').waitFor({ state: 'visible' });
  const failure = page.locator('#volume-list .error-text');
  await failure.waitFor();
  assert.equal(await failure.innerText(), 'Failed to detect storage devices: HTTP 404: Endpoint not found');
  assert.equal(await failure.evaluate((e) => getComputedStyle(e).color), 'rgb(239, 68, 68)');
  assert.ok(await page.isDisabled('#btn-volume-start'));
  assert.equal(await page.locator('#btn-volume-start').evaluate((e) => e.style.opacity), '0.5');
  assert.ok(!(await page.locator('#volume-options').isVisible()));
  assert.ok(!log.requests.some((r) => r.path === '/api/wipe-volume'));
  await page.click('#modal-volume-wipe .modal-footer .btn-secondary');

  await page.click('[data-action="openPrivacyModal"]');
  await page.click('[data-action="runPrivacyScan"]');
  await h.waitForRequest(log, (r) => r.path === '/api/privacy-scan');
  for (let i = 0; i < 40 && log.dialogs.length === 0; i += 1) await h.sleep(25);
  assert.deepEqual(log.dialogs.map((d) => d.message), ['Privacy scan failed.']);
  await page.click('#modal-privacy .modal-footer .btn-secondary');

  // A folder removed after it was listed is named in the dialog, and the listing stays
  // where it was.
  const targets = h.targetFolder('startup');
  try {
    const gone = path.join(targets.folder, 'gone');
    fs.mkdirSync(gone);
    await page.click('#btn-add-files');
    await h.browseTo(page, targets.folder);
    fs.rmdirSync(gone);
    await page.click('#browser-list [title="' + gone + '"]');
    await h.until(page, () => !document.querySelector('#browser-error').hidden);
    assert.equal(await text(page, '#browser-error'), '⚠️ Folder not found: ' + gone);
    assert.equal(await page.inputValue('#browser-path'), targets.folder);
    assert.deepEqual(log.errors, []);
  } finally {
    targets.remove();
    await page.close();
  }
});
