// A headless operator's whole path against the real program, with no desktop session:
// the built-in browser instead of the native pickers, a job, the finished view that
// follows the certificate, and the documents as browser downloads. Also the warning
// views of a job with a failed item and of a cancelled job, and bytes progress.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const h = require('./harness');

const run = h.useProgramAndBrowser({ before, after });
const { text } = h;
// Name, path, size and status; a failed target's status is its cause, shown under its path.
const rows = (page) => page.$$eval('#queue-body tr', (trs) => trs.map((tr) => {
  const [name, where, size, status] = [...tr.cells].slice(1);
  const error = where.querySelector('.item-error-block');
  return [name.textContent, where.querySelector('.path-text').textContent, size.textContent,
    error ? error.textContent.replace(/^✗ /, '') : status.textContent];
}));

async function shredQueue(page) {
  await page.click('#btn-execute');
  await page.fill('#confirm-input', 'SHRED');
  await page.click('#btn-confirm-shred');
}

test('browse, queue a file and a folder, shred, read and download the documents', async () => {
  const { folder: work, write } = h.targetFolder('headless');
  const report = write('report.txt', 3000);
  write('case/a.bin', 40000);
  write('case/sub/b.bin', 20000);
  write('case/sub/c.txt', 100);
  const { page, log } = await h.openConsole(run.browser);
  try {
    await h.until(page, () => document.querySelector('#algo-select').options.length === 7);

    // The native picker is unavailable: the built-in browser opens, saying why, at home.
    await page.click('#btn-add-files');
    await page.locator('#modal-browser').waitFor({ state: 'visible' });
    await h.until(page, () => document.querySelector('#browser-path').value !== '');
    assert.match(await text(page, '#browser-reason'), /No desktop session: native file dialogs are unavailable\./);
    assert.equal(await page.inputValue('#browser-path'), fs.realpathSync(run.program.home));
    assert.match(await text(page, '#browser-refusal'), /^🔒 This folder cannot be queued: /);
    assert.ok(await page.isDisabled('#btn-browser-add-folder'), 'the home folder itself is protected');

    // Up to the temp folder, then into the targets' folder.
    await page.click('[data-action="browserUp"]');
    await h.until(page, (p) => document.querySelector('#browser-path').value === p, fs.realpathSync(os.tmpdir()));
    await page.click('#browser-list .browser-name.is-folder[title="' + fs.realpathSync(work) + '"]');
    await h.until(page, (p) => document.querySelector('#browser-path').value === p, fs.realpathSync(work));
    assert.ok(await page.isEnabled('#btn-browser-add-folder'));
    const names = await page.$$eval('#browser-list .browser-name', (els) => els.map((e) => e.textContent));
    assert.deepEqual(names, ['📁 case', '📄 report.txt'], 'folders first');
    for (const name of ['case', 'report.txt']) {
      const row = page.locator('#browser-list .browser-entry', { hasText: name });
      await row.locator('[data-browser-add]').click();
      await h.until(page, (n) => document.querySelector('#browser-feedback').textContent === 'Queued: ' + n, name);
      assert.equal(await row.locator('[data-browser-add]').innerText(), '✓ Queued');
    }
    await page.click('#modal-browser [data-arg="modal-browser"]');

    const realWork = fs.realpathSync(work);
    assert.deepEqual(await rows(page), [
      ['case', realWork + '/case', '58.69 KB', 'Ready'],
      ['report.txt', realWork + '/report.txt', '2.93 KB', 'Ready'],
    ]);
    assert.equal(await text(page, '#sb-size'), 'Total Size: 61.62 KB');
    // One job's counts, each saying what it counts: two queued targets holding four files
    // (the folder "case" holds three and a folder of its own).
    assert.equal(await text(page, '#queue-count-pill'), '2 Targets Queued');
    assert.equal(await text(page, '#sb-count'), 'Targets: 2');
    await page.click('#btn-execute');
    assert.equal(await text(page, '#modal-confirm .warning-box'),
      'WARNING: You are about to permanently eradicate 2 queued targets (61.62 KB in 4 files).');
    await page.fill('#confirm-input', 'SHRED');
    await page.click('#btn-confirm-shred');

    await page.locator('#btn-view-cert').waitFor({ state: 'visible', timeout: 30000 });
    assert.match(await text(page, '#progress-time'), /^✓ Operation completed in /);
    assert.equal(await text(page, '#progress-pct'), '100%');
    const certificate = (await h.serverJson('/api/certificate/json')).body;
    assert.equal(certificate.failed_items, 0);
    assert.equal(await text(page, '#job-outcome'), 'Destroyed: 4 of 4 files and 2 of 2 folders.');
    assert.equal(await text(page, '#progress-status'), 'Sanitization complete.');
    assert.ok(!fs.existsSync(report) && !fs.existsSync(path.join(work, 'case')));
    assert.equal(await text(page, '#queue-count-pill'), '0 Targets Queued');
    // The certificate page counts the same entries by kind, with no folder they are all in.
    const sheet = (await h.serverText('/api/certificate/html')).replace(/<[^>]+>/g, '');
    assert.ok(sheet.includes('🗂️ 4 files and 2 folders, the first listed '), 'the headline counts by kind');
    assert.ok(sheet.includes('Items Sanitized4 files and 2 folders ('), 'the summary row counts the same');
    assert.ok(!sheet.includes('nested items') && !sheet.includes('Comprehensive Directory Tree'));
    assert.ok(await page.locator('#sb-cert-btn').isVisible());

    // The viewer's buttons download through the browser: no save dialog here.
    await page.click('#btn-view-cert');
    await page.frameLocator('#cert-frame').locator('body', { hasText: certificate.certificate_id }).waitFor();
    for (const [button, route, status] of [
      ['downloadViewedCertificate', '/api/certificate/download', 'HTML Certificate handed to the browser as a download.'],
      ['downloadViewedCsv', '/api/certificate/csv', 'CSV Ledger handed to the browser as a download.'],
    ]) {
      const download = page.waitForEvent('download');
      await page.click('[data-action="' + button + '"]');
      const file = await download;
      assert.equal(new URL(file.url()).pathname, route);
      const content = fs.readFileSync(await file.path(), 'utf8');
      assert.ok(content.includes(certificate.certificate_id), route + ' holds the certificate');
      assert.ok(content.includes('report.txt'), route + ' names the shredded file');
      assert.equal(await text(page, '#sb-status'), status);
    }
    assert.ok(!log.dialogs.some((d) => d.type === 'alert'), 'no alert: ' + JSON.stringify(log.dialogs));
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a drop with no desktop session opens the folder browser, and what is picked there is queued', async () => {
  const { folder: work, write } = h.targetFolder('headless-drop');
  const dropped = write('dropped.txt', 1500);
  const { page, log } = await h.openConsole(run.browser);
  try {
    await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
    // A real drop of a file from outside: the page learns no path from it, so it asks.
    const transfer = await page.evaluateHandle(() => {
      const data = new DataTransfer();
      data.items.add(new File(['x'], 'dropped.txt', { type: 'text/plain' }));
      return data;
    });
    await page.dispatchEvent('#drop-card', 'dragenter', { dataTransfer: transfer });
    assert.ok(await page.$eval('#drop-card', (e) => e.classList.contains('dragover')), 'the drop card lights up');
    await page.dispatchEvent('#drop-card', 'drop', { dataTransfer: transfer });
    await page.locator('#modal-browser').waitFor({ state: 'visible' });
    assert.match(await text(page, '#browser-reason'), /^⚠️ No desktop session: native file dialogs are unavailable\. /);
    assert.ok(!(await page.$eval('#drop-card', (e) => e.classList.contains('dragover'))));
    await page.click('#modal-browser [data-arg="modal-browser"]');
    await h.queueThroughBrowser(page, [dropped]);
    assert.deepEqual((await rows(page)).map(([name, where]) => [name, where]), [['dropped.txt', dropped]]);
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('failed items and a cancel end in the warning view; bytes progress moves within a large file', async () => {
  const { folder: work, write } = h.targetFolder('headless');
  const good = write('good.txt', 1000);
  const vanished = write('vanished.txt', 1000);
  const { page, log } = await h.openConsole(run.browser);
  try {
    await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
    // A protected folder fails, and so does a file gone before the job starts: both stay
    // queued with the certificate's reason. The built-in browser offers no protected
    // folder, so /etc comes from the desktop picker.
    await h.queueThroughBrowser(page, [good, vanished]);
    await h.queueThroughPicker(page, ['/etc']);
    fs.rmSync(vanished);
    await shredQueue(page);
    await h.until(page, () => /^⚠️ Finished with failures in /.test(document.querySelector('#progress-time').textContent), null, 30000);
    const certificate = (await h.serverJson('/api/certificate/json')).body;
    const refusal = certificate.items.find((item) => item.path === '/etc').error;
    assert.ok(refusal, 'the certificate gives the refusal');
    assert.match(await text(page, '#progress-time'), /Destroyed: 1 of 2 files and 0 of 1 folder; 2 failed or not reached\.$/);
    assert.match(await text(page, '#job-outcome'), /^Items that were not destroyed stay in the queue with their error\./);
    assert.equal(await text(page, '#progress-pct'), '33%');
    assert.ok(await page.locator('#progress-panel.outcome-warning').isVisible());
    const left = (await rows(page)).map(([name, where, , status]) => [name, where, status]);
    assert.deepEqual(left, [['vanished.txt', vanished, 'Target not found: nothing exists at this path.'],
                            ['etc', '/etc', refusal]]);
    assert.equal(await page.getAttribute('#queue-body tr:nth-child(2) .col-status span', 'class'), 'status-failed');
    // The pill says a short word; the cause is read whole under the path, never cut.
    assert.equal(await text(page, '#queue-body tr:nth-child(2) .col-status'), '✗ Not destroyed');
    assert.ok(await page.$eval('#queue-body tr:nth-child(2) .item-error-block',
      (e) => e.scrollWidth <= e.clientWidth && getComputedStyle(e).whiteSpace === 'normal'), 'the error block wraps');
    await h.screenshot(page, 'queue-failed');
    assert.ok(!fs.existsSync(good));
    assert.ok(await page.locator('#sb-cert-btn').isVisible());
    // The first words, in the view and in the status bar, say what happened.
    assert.equal(await text(page, '#progress-status'), '⚠️ Partly done: 1 of 2 files and 0 of 1 folder destroyed');
    assert.equal(await text(page, '#sb-status'), '⚠️ Partly done: 1 of 2 files and 0 of 1 folder destroyed');
    assert.equal(await text(page, '#sb-cert-btn'), '📜 Certificate Ready (with exceptions)');

    // The two left in the queue, shredded again: nothing is destroyed, said first and in red.
    await page.click('#btn-dismiss');
    await shredQueue(page);
    await h.until(page, () => document.querySelector('#progress-status').textContent.startsWith('✗ '), null, 30000);
    assert.equal(await text(page, '#progress-status'), '✗ Failed: 0 of 1 file and 0 of 1 folder destroyed');
    assert.ok(await page.locator('#progress-panel.outcome-failed').isVisible());
    assert.notEqual(await page.$eval('#progress-status', (e) => getComputedStyle(e).color),
      await page.$eval('#sb-status', (e) => getComputedStyle(e).color));
    assert.equal((await rows(page)).length, 2, 'both stay queued');

    // A large file, seven passes: the bar follows the bytes, then a cancel.
    await page.click('[data-action="removeAll"]');
    const large = write('large.bin', 128 * 1024 * 1024);
    await h.queueThroughBrowser(page, [large]);
    await page.click('#advanced-toggle');
    await page.selectOption('#algo-select', 'dod_7pass');
    await shredQueue(page);
    await page.locator('#btn-cancel').waitFor({ state: 'visible' });
    assert.ok(!(await page.locator('#sb-cert-btn').isVisible()), 'the last job\'s link is gone once a job starts');
    await h.until(page, () => {
      const pct = parseInt(document.querySelector('#progress-pct').textContent, 10);
      return pct >= 1 && pct <= 90 && /remaining/.test(document.querySelector('#progress-time').textContent);
    }, null, 30000);
    assert.match(await text(page, '#progress-speed'), /^\d+\.\d\d (B|KB|MB|GB)\/s$/);
    assert.match(await text(page, '#progress-time'), /^⏱️ About .+ remaining \(.+ of [\d.]+ (MB|GB) written\)$/);
    await page.click('#btn-cancel');
    await h.until(page, () => /^⚠️ Cancelled after /.test(document.querySelector('#progress-time').textContent), null, 30000);
    assert.match(await text(page, '#progress-time'), /Destroyed: 0 of 1 file; 1 failed or not reached\.$/);
    assert.equal(await text(page, '#progress-status'), '⚠️ Cancelled: 0 of 1 file destroyed');
    assert.ok(await page.locator('#progress-panel.outcome-warning').isVisible(), 'a cancel is a warning, not a success');
    const cancelled = (await h.serverJson('/api/certificate/json')).body;
    assert.deepEqual(await rows(page), [['large.bin', large, '128.00 MB', cancelled.items[0].error]]);
    assert.ok(fs.existsSync(large), 'the file is still on disk, as the queue says');
    assert.ok(!(await page.locator('#progress-time').innerText()).includes('✓'));
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('saved safeguards and level become the sidebar defaults; engine texts describe this system', async () => {
  const token = (await h.serverJson('/api/csrf')).body.csrf_token;
  const saved = await fetch(h.ORIGIN + '/api/settings', {
    method: 'POST', headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': token },
    body: JSON.stringify({ defaults: { security_level: 'maximum', verify: false, wipe_slack: false, obfuscate: true } }),
  });
  assert.equal(saved.status, 200);
  const { page } = await h.openConsole(run.browser);
  try {
    await h.until(page, () => document.querySelector('#algo-select').value === 'dod_7pass');
    await h.until(page, () => !document.querySelector('#chk-verify').checked);
    const boxes = [];
    for (const id of ['chk-verify', 'chk-slack', 'chk-obfuscate', 'chk-trim']) boxes.push(await page.isChecked('#' + id));
    assert.deepEqual(boxes, [false, false, true, true]);
    // Still the operator's choice for one job.
    await page.click('#advanced-toggle');
    await page.check('#chk-verify');
    assert.ok(await page.isChecked('#chk-verify'));

    const matrix = await page.$eval('.matrix-table', (table) => table.textContent);
    assert.ok(matrix.includes('fsync()'), matrix);
    for (const windowsOnly of ['FlushFileBuffers', 'ctypes.memset', 'Epoch']) assert.ok(!matrix.includes(windowsOnly), windowsOnly);
    assert.match(await page.$eval('.masking-row', (row) => row.textContent), /\(e\.g\. \/home\/\*\*\*\/doc\.pdf\)/);
  } finally {
    await page.close();
    await fetch(h.ORIGIN + '/api/settings', {
      method: 'POST', headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': token }, body: '{}',
    });
  }
});
