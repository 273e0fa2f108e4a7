// The privacy cleaner against the real program on a home folder the test builds: the
// residue shown by kind, opt-in kinds scanned on request, a running browser's cache held
// back, the ticked items (trashed entries with their .trashinfo records) queued and
// shredded by an ordinary job, the rest left alone, and the certificate naming them.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const h = require('./harness');

const run = h.useProgramAndBrowser({ before, after });
const { text } = h;

function put(file, bytes) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  return file;
}

const digest = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// The residue of a desktop session, in the program's home folder.
function buildHome(home) {
  const trash = path.join(home, '.local/share/Trash');
  const record = (name) => '[Trash Info]\nPath=' + path.join(home, 'Documents', name) + '\nDeletionDate=2026-01-02T03:04:05\n';
  const f = {
    tax: put(path.join(trash, 'files/tax-2019.pdf'), Buffer.alloc(3000, 'T')),
    taxInfo: put(path.join(trash, 'info/tax-2019.pdf.trashinfo'), record('tax-2019.pdf')),
    holiday: path.join(trash, 'files/holiday'),
    holidayInfo: put(path.join(trash, 'info/holiday.trashinfo'), record('holiday')),
    keep: put(path.join(trash, 'files/keep-me.txt'), 'still wanted'),
    keepInfo: put(path.join(trash, 'info/keep-me.txt.trashinfo'), record('keep-me.txt')),
    normal: path.join(home, '.cache/thumbnails/normal'),
    large: path.join(home, '.cache/thumbnails/large'),
    recent: put(path.join(home, '.local/share/recently-used.xbel'), '<xbel version="1.0"></xbel>\n'),
    history: put(path.join(home, '.bash_history'), 'ls ~/secret\n'),
    chromium: path.join(home, '.cache/chromium'),
  };
  put(path.join(f.holiday, 'beach.jpg'), Buffer.alloc(2048, 'B'));
  put(path.join(f.holiday, 'raw/beach.cr2'), Buffer.alloc(4096, 'R'));
  put(path.join(f.normal, '0a1b2c.png'), Buffer.alloc(700, 'N'));
  put(path.join(f.large, '0a1b2c.png'), Buffer.alloc(900, 'L'));
  put(path.join(f.chromium, 'Default/Cache/Cache_Data/data_0'), Buffer.alloc(1500, 'C'));
  return f;
}

const itemInput = (p) => 'input[data-privacy-item="' + p + '"]';
const itemBox = (p) => '#privacy-results ' + itemInput(p);
const groupBox = (kind) => '#privacy-results .privacy-group[data-kind="' + kind + '"] .privacy-group-head input';

test('privacy cleaner: ticked residue is queued, shredded with its trash records and certified', async () => {
  const f = buildHome(run.program.home);
  const untouched = [f.keep, f.keepInfo, f.recent, f.history, path.join(f.chromium, 'Default/Cache/Cache_Data/data_0')];
  const before = Object.fromEntries(untouched.map((file) => [file, digest(file)]));
  const { page, log } = await h.openConsole(run.browser, { answers: [true, true] });
  try {
    await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
    await page.click('[data-action="openPrivacyModal"]');
    await page.click('[data-action="runPrivacyScan"]');
    await page.locator(itemBox(f.tax)).waitFor();
    const scan = log.requests.find((r) => r.path === '/api/privacy-scan');
    assert.deepEqual(JSON.parse(scan.body), {});

    const groupHeads = await page.$$eval('#privacy-results .privacy-group', (sections) =>
      Object.fromEntries(sections.map((s) => [s.dataset.kind, s.querySelector('.privacy-group-head').textContent.trim()])));
    // 3000 + 2048 + 4096 + 12 bytes, and 700 + 900.
    assert.equal(groupHeads.trash, 'Trash3 items • 8.94 KB');
    assert.equal(groupHeads.thumbnails, 'Thumbnail caches2 items • 1.56 KB');
    assert.match(groupHeads.recent_files, /^Recently used files list1 item /);
    assert.match(groupHeads.shell_history, /^Include Shell and console historiesnot scanned$/);
    assert.ok(!(await page.isVisible(itemBox(f.history))), 'histories only when asked for');
    assert.ok(await page.isDisabled('#btn-privacy-queue'));

    // Opt-in kinds scan again; the browser running this test is Chromium, as this user.
    await page.check(groupBox('shell_history'));
    await page.locator(itemBox(f.history)).waitFor();
    await page.check(groupBox('browser_cache'));
    await page.locator(itemBox(f.chromium)).waitFor();
    const bodies = log.requests.filter((r) => r.path === '/api/privacy-scan').map((r) => JSON.parse(r.body));
    assert.deepEqual(bodies.slice(1), [{ include: ['shell_history'] }, { include: ['shell_history', 'browser_cache'] }]);
    assert.ok(await page.isDisabled(itemBox(f.chromium)));
    const chromiumRow = page.locator('.privacy-item', { has: page.locator(itemInput(f.chromium)) });
    assert.equal(await chromiumRow.locator('.privacy-reason').innerText(), 'Chromium is running: close it to clear its cache.');

    // Two trashed entries by their own boxes, the thumbnails by their kind's box.
    await page.check(itemBox(f.tax));
    await page.check(itemBox(f.holiday));
    assert.ok(await page.$eval(groupBox('trash'), (box) => box.indeterminate && !box.checked));
    await page.check(groupBox('thumbnails'));
    assert.ok(await page.isChecked(itemBox(f.normal)) && await page.isChecked(itemBox(f.large)));
    assert.equal(await text(page, '#btn-privacy-queue'), 'Queue 4 Items for Shredding');
    await h.screenshot(page, 'privacy-cleaner');

    await page.click('#btn-privacy-queue');
    await page.locator('#modal-privacy').waitFor({ state: 'hidden' });
    const queued = await page.$$eval('#queue-body .path-text', (spans) => spans.map((s) => s.title));
    // In the order shown (names sorted), each trashed entry followed by its record.
    assert.deepEqual(queued, [f.holiday, f.holidayInfo, f.tax, f.taxInfo, f.large, f.normal]);

    await page.click('#btn-execute');
    await page.fill('#confirm-input', 'SHRED');
    await page.click('#btn-confirm-shred');
    await page.locator('#btn-view-cert').waitFor({ state: 'visible', timeout: 30000 });

    for (const gone of queued) assert.ok(!fs.existsSync(gone), gone + ' is gone');
    for (const [file, sum] of Object.entries(before)) assert.equal(digest(file), sum, file + ' is untouched');

    const folder = path.join(run.program.appData, 'certificates');
    const [certificateFile] = fs.readdirSync(folder).filter((name) => /^cert_.*\.json$/.test(name));
    const certificate = JSON.parse(fs.readFileSync(path.join(folder, certificateFile), 'utf8'));
    const certified = new Map(certificate.items.map((item) => [item.path, item.status]));
    for (const p of queued) assert.equal(certified.get(p), 'SUCCESS', p);
    for (const p of untouched) assert.ok(!certified.has(p), p + ' is not on the certificate');
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
  }
});

test('privacy cleaner: a scan the server refuses or that cannot be sent ends in its alert', async () => {
  // Without its request token (the token request lost) the page's scan is refused by the
  // server; then the connection itself is lost.
  const { page, log } = await h.openPage(run.browser);
  try {
    await h.fake(page, '/api/csrf', h.ABORT);
    await h.gotoConsole(page);
    await h.waitForRequest(log, (r) => r.path === '/api/info');
    await page.click('[data-action="openPrivacyModal"]');
    await page.click('[data-action="runPrivacyScan"]');
    await h.waitForDialogs(log, 1);
    assert.equal(log.requests.find((r) => r.path === '/api/privacy-scan').token, '');
    await h.fake(page, '/api/privacy-scan', h.ABORT);
    await page.click('[data-action="runPrivacyScan"]');
    await h.waitForDialogs(log, 2);
    assert.equal(log.dialogs[0].message, 'Privacy scan failed.');
    assert.match(log.dialogs[1].message, /^Privacy scan error: /);
    assert.equal(await page.locator('#privacy-results').innerHTML(), '');
  } finally {
    await page.close();
  }
});
