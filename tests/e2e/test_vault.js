// The certificate vault and the certificate viewer's save and export buttons, on the
// certificates of real jobs in the program's own vault. Only what needs a desktop session
// (the save dialog's answers) and a server without a route are played by the harness.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const h = require('./harness');

let targets;
// The program's answers before its first job, when it has no certificate to show.
let noCertificate;

// The real program and one browser for this file.
const run = h.useProgramAndBrowser({
  before, after,
  started: async () => {
    noCertificate = { html: await h.recordReply('/api/certificate/html'), json: await h.recordReply('/api/certificate/json') };
  },
});

const { text } = h;
const certificateFiles = () => fs.readdirSync(path.join(run.program.appData, 'certificates'))
  .filter((name) => name.startsWith('cert_')).sort();
const vaultRows = (page) => page.$$eval('#vault-body tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));

before(() => { targets = h.targetFolder('vault'); });
after(() => targets?.remove());

async function openVault(page) {
  await page.click('[data-action="openCertificatesModal"]');
  await h.until(page, () => document.querySelector('#vault-summary').textContent.startsWith('Found'));
}

test('vault lists, views, exports, deletes one and wipes all, with every confirmation', async () => {
  const first = await h.shredThroughApi([targets.write('a/minutes.txt', 3000)]);
  const second = await h.shredThroughApi([targets.write('b/ledger.csv', 1024), targets.write('b/payroll.csv', 2048)]);
  // The first record edited by hand, with markup where the standard would be and no
  // times: the vault reads it at the next start and lists it below the second.
  await run.program.restart((appData) => {
    const file = path.join(appData, 'certificates', 'cert_' + first.certificate_id + '.json');
    const record = JSON.parse(fs.readFileSync(file, 'utf8'));
    Object.assign(record, { algorithm_name: '<b>x</b>', sanitization_standard: '', timestamp_completed: '', timestamp_started: '',
      sanitization_status: 'PARTIAL_FAILURE' });
    fs.writeFileSync(file, JSON.stringify(record));
    const older = new Date(Date.now() - 60000);
    fs.utimesSync(file, older, older);
  });
  const { page, log } = await h.openConsole(run.browser, { answers: [false, true, false, true, true] });
  try {
    await openVault(page);
    assert.equal(await text(page, '#modal-certificates .modal-title'), '📜 Compliance Certificate Vault');
    assert.equal(await text(page, '#modal-certificates .modal-subtitle'), 'Cryptographically verified sanitization records & audit manifests');
    assert.equal(await text(page, '#vault-summary'), 'Found 2 certificates in audit vault.');
    assert.deepEqual(await page.$$eval('#vault-table th', (th) => th.map((x) => x.textContent + ':' + getComputedStyle(x).textAlign)),
      // Logical sides, so that the columns mirror in right-to-left languages.
      ['Certificate ID:start', 'Timestamp (UTC):start', 'Status:start', 'Standard:start', 'Items:end', 'Total Size:end',
        'Actions:center']);
    const actions = '👁️ View📊 CSV🔏 JSON + Sig🗑️';
    assert.deepEqual(await vaultRows(page), [
      [second.certificate_id, second.timestamp_completed, '✓ SUCCESS', 'Baseline 1-Pass Overwrite', '2', '3.00 KB', actions],
      [first.certificate_id, 'N/A', '⚠ PARTIAL_FAILURE', '<b>x</b>', '1', '2.93 KB', actions],
    ]);
    // Each outcome in its own colour, and every row's buttons inside the dialog.
    const colours = await page.$$eval('#vault-body .vault-status', (pills) => pills.map((p) => getComputedStyle(p).color));
    assert.notEqual(colours[0], colours[1]);
    const outside = await page.$$eval('#vault-body button', (buttons) => {
      const box = document.querySelector('#modal-certificates .modal').getBoundingClientRect();
      return buttons.filter((b) => { const r = b.getBoundingClientRect(); return r.left < box.left || r.right > box.right; }).length;
    });
    assert.equal(outside, 0);
    assert.ok(!(await page.locator('#vault-empty').isVisible()));
    await h.screenshot(page, 'vault-light');

    // The first record was edited by hand: the vault check says incomplete first, then names it.
    assert.ok(!(await page.locator('#vault-check-result').isVisible()));
    await page.click('#modal-certificates [data-action="verifyVaultLog"]');
    await h.until(page, () => document.querySelector('#vault-check-result .verify-verdict'));
    assert.deepEqual(await page.$$eval('#vault-check-result .verify-verdict, #vault-check-result li', (els) => els.map((e) => e.textContent)), [
      '✗ Incomplete: 1 gap found.',
      'cert_' + first.certificate_id + '.json: changed since it was stored (entry 1)',
    ]);
    await h.screenshot(page, 'vault-check-light');

    // View opens the viewer on that certificate, above the vault.
    await page.click('#vault-body tr:nth-child(2) [data-action="viewVaultCertificate"]');
    await page.locator('#modal-cert-viewer').waitFor({ state: 'visible' });
    assert.equal(await page.$eval('#cert-frame', (f) => f.getAttribute('src')), '/api/certificate/html?id=' + first.certificate_id);
    await page.frameLocator('#cert-frame').locator('body', { hasText: first.certificate_id }).waitFor();
    // Escape closes the dialog in front only: the viewer, then the vault is still open.
    await page.keyboard.press('Escape');
    await page.locator('#modal-cert-viewer').waitFor({ state: 'hidden' });
    assert.ok(await page.locator('#modal-certificates').isVisible());

    const download = page.waitForEvent('download');
    await page.click('#vault-body tr:nth-child(1) [data-action="downloadVaultCsv"]');
    const csv = await download;
    assert.equal(new URL(csv.url()).search, '?id=' + second.certificate_id);
    assert.match(fs.readFileSync(await csv.path(), 'utf8'), /payroll\.csv/);

    // Refused, then accepted, deletion.
    const id = second.certificate_id;
    assert.ok(certificateFiles().includes('cert_' + id + '.json'), 'kept on disk under the default retention policy');
    const deleteQuestion = 'Are you sure you want to permanently wipe certificate ' + id + ' from the audit vault? This cannot be undone.';
    await page.click('#vault-body tr:nth-child(1) [data-action="deleteVaultCertificate"]');
    await h.waitForDialogs(log, 1);
    // The accepted deletion that follows is answered on screen; a request the refused one
    // sent would have come before it.
    await page.click('#vault-body tr:nth-child(1) [data-action="deleteVaultCertificate"]');
    await h.until(page, () => document.querySelector('#vault-summary').textContent === 'Found 1 certificate in audit vault.');
    assert.equal(log.requests.filter((r) => r.path === '/api/certificates/delete').length, 1,
      'a refused confirmation sends nothing');
    assert.deepEqual(JSON.parse(log.requests.find((r) => r.path === '/api/certificates/delete').body), { certificate_id: id });
    assert.deepEqual(certificateFiles().filter((name) => name.includes(id)), [], 'the record and its signature are gone');
    // Deleted through the program: recorded, so the check names nothing new (the edited one remains).
    // (The click shows "Checking the vault..." at once; the verdict that follows is the new one.)
    await page.click('#modal-certificates [data-action="verifyVaultLog"]');
    await h.until(page, () => document.querySelector('#vault-check-result .verify-verdict'));
    assert.deepEqual(await page.$$eval('#vault-check-result .verify-verdict, #vault-check-result li', (els) => els.map((e) => e.textContent)), [
      '✗ Incomplete: 1 gap found.',
      'cert_' + first.certificate_id + '.json: changed since it was stored (entry 1)',
    ]);
    const lastEntry = JSON.parse(fs.readFileSync(path.join(run.program.appData, 'vault_log.jsonl'), 'utf8').trim().split('\n').pop());
    assert.deepEqual([lastEntry.event, lastEntry.certificate_id], ['deleted', id]);

    // Refused, then accepted, wipe.
    const wipeQuestion = 'CRITICAL WARNING: This will permanently shred and overwrite all compliance certificates and audit ' +
      'records in the vault.\n\nAre you sure you want to destroy all audit history?';
    await page.click('#modal-certificates [data-action="purgeAllCertificatesVault"]');
    await h.waitForDialogs(log, 3);
    await page.click('#modal-certificates [data-action="purgeAllCertificatesVault"]');
    await h.until(page, () => !document.querySelector('#vault-empty').hidden);
    await h.waitForDialogs(log, 5);
    assert.deepEqual(log.dialogs.map((d) => d.type + ': ' + d.message), [
      'confirm: ' + deleteQuestion, 'confirm: ' + deleteQuestion, 'confirm: ' + wipeQuestion, 'confirm: ' + wipeQuestion,
      'alert: Vault wiped. 1 certificate record destroyed.',
    ]);
    assert.deepEqual(certificateFiles(), []);
    assert.equal(await text(page, '#vault-empty'), '📭\nNo Certificates in Vault\nPerform a sanitization operation or check your retention settings.');
    assert.ok(!(await page.locator('#vault-table').isVisible()));
    await h.screenshot(page, 'vault-empty-light');

    // A wipe of the empty vault (confirmed) reports none destroyed.
    log.dialogs.length = 0;
    await page.click('#modal-certificates [data-action="purgeAllCertificatesVault"]');
    await h.waitForDialogs(log, 2);
    assert.deepEqual(log.dialogs.map((d) => d.type + ': ' + d.message),
      ['confirm: ' + wipeQuestion, 'alert: Vault wiped. 0 certificate records destroyed.']);
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
  }
});

test('vault failures: a record gone meanwhile, a page without its token, a server without the routes', async () => {
  // Runs the delete or wipe button of the page's vault and returns the alert that follows.
  async function press(page, log, route, reply) {
    const unfake = reply ? await h.fake(page, route, reply) : null;
    log.dialogs.length = 0;
    await page.click(route.endsWith('delete') ? '#vault-body [data-action="deleteVaultCertificate"]'
      : '#modal-certificates [data-action="purgeAllCertificatesVault"]');
    await h.waitForDialogs(log, 2);
    if (unfake) await unfake();
    assert.equal(log.dialogs[0]?.type, 'confirm', route);
    return log.dialogs[1]?.message;
  }

  const gone = await h.shredThroughApi([targets.write('failures/notes.txt', 500)]);
  let { page, log } = await h.openConsole(run.browser, { answers: [true, true, true] });
  try {
    await openVault(page);
    // Deleted by another client after the page listed it.
    assert.equal((await h.postJson('/api/certificates/delete', { certificate_id: gone.certificate_id })).body.success, true);
    assert.equal(await press(page, log, '/api/certificates/delete', null), 'Could not delete certificate record.');
    // A server without the routes.
    assert.equal(await press(page, log, '/api/certificates/delete', h.NOT_FOUND),
      'Error deleting certificate: HTTP 404: Endpoint not found');
    assert.equal(await press(page, log, '/api/certificates/purge-all', h.NOT_FOUND),
      'Error purging certificate vault: HTTP 404: Endpoint not found');
    await h.fake(page, '/api/certificates', h.NOT_FOUND);
    await page.click('[data-action="loadVaultCertificates"]');
    await h.until(page, () => document.querySelector('#vault-summary').textContent.startsWith('Failed'));
    assert.equal(await text(page, '#vault-summary'), 'Failed to load certificates: HTTP 404: Endpoint not found');
  } finally {
    await page.close();
  }

  // The token request lost: the page's POSTs go out with an empty token and are refused.
  const kept = await h.shredThroughApi([targets.write('failures/kept.txt', 500)]);
  ({ page, log } = await h.openPage(run.browser, { answers: [true, true] }));
  try {
    await h.fake(page, '/api/csrf', h.ABORT);
    await h.gotoConsole(page);
    await openVault(page);
    for (const route of ['/api/certificates/delete', '/api/certificates/purge-all']) {
      assert.equal(await press(page, log, route, null), 'Missing or invalid security token', route);
    }
    assert.deepEqual((await h.realJson('/api/certificates?summary=1')).certificates.map((c) => c.certificate_id),
      [kept.certificate_id], 'the refused requests changed nothing');
  } finally {
    await page.close();
  }
});

test('viewer: save and export through the save dialog, or as a download when there is none', async () => {
  const { certificate_id: id } = await h.shredThroughApi([targets.write('viewer/contract.pdf', 700)]);
  const saved = h.desktopAnswers.saveWritten;
  // [format, the save route's reply (null: the real server's, here without a desktop session), what follows]
  const cases = [
    ['html', saved('/home/auditor/cert.html'), { status: 'Saved HTML Certificate to /home/auditor/cert.html' }],
    ['csv', saved('/home/auditor/ledger.csv'), { status: 'Exported CSV Ledger to /home/auditor/ledger.csv' }],
    ['html', h.desktopAnswers.saveCancelled(), { status: 'unchanged' }],
    ['html', null, { download: '/api/certificate/download?id=' + id, status: 'HTML Certificate handed to the browser as a download.' }],
    ['csv', null, { download: '/api/certificate/csv?id=' + id, status: 'CSV Ledger handed to the browser as a download.' }],
    ['csv', h.NOT_FOUND, { download: '/api/certificate/csv?id=' + id, status: 'unchanged' }],
    // The record deleted (through the API) while the viewer shows it.
    ['html', 'deleted', { alert: 'Failed to save HTML Certificate: No certificate available.' }],
    ['csv', 'deleted', { alert: 'Failed to export CSV Ledger: No certificate available.' }],
  ];
  const { page, log } = await h.openConsole(run.browser);
  try {
    await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
    await openVault(page);
    await page.click(`#vault-body [data-action="viewVaultCertificate"][data-arg="${id}"]`);
    await page.locator('#modal-cert-viewer').waitFor({ state: 'visible' });
    for (const [format, reply, expected] of cases) {
      if (reply === 'deleted') await h.postJson('/api/certificates/delete', { certificate_id: id });
      const unfake = reply && reply !== 'deleted' ? await h.fake(page, '/api/certificate/save', reply) : null;
      log.dialogs.length = 0;
      log.answered.length = 0;
      const saves = log.requests.length;
      const statusBefore = await text(page, '#sb-status');
      const download = expected.download ? page.waitForEvent('download') : null;
      await page.click(format === 'html' ? '[data-action="downloadViewedCertificate"]' : '[data-action="downloadViewedCsv"]');
      if (download) {
        const file = await download;
        const url = new URL(file.url());
        assert.equal(url.pathname + url.search, expected.download);
        assert.ok(fs.readFileSync(await file.path(), 'utf8').includes('contract.pdf'), expected.download);
      }
      if (expected.alert) {
        await h.waitForDialogs(log, 1);
      } else {
        // Nothing more shows: once the save is answered, a following action (F1 opens help,
        // beneath the viewer) is handled after whatever the answer led to.
        await h.waitForAnswer(log, (r) => r.path === '/api/certificate/save');
        await page.keyboard.press('F1');
        await page.locator('#modal-help').waitFor({ state: 'visible' });
      }
      assert.deepEqual(log.requests.slice(saves).filter((r) => r.path === '/api/certificate/save')
        .map((r) => JSON.parse(r.body)), [{ format, id }]);
      assert.deepEqual(log.dialogs.map((d) => d.message), expected.alert ? [expected.alert] : [], format);
      if (expected.status === 'unchanged') assert.equal(await text(page, '#sb-status'), statusBefore);
      else if (expected.status) {
        // The answer's text is set once its body is read, which may come after F1.
        await h.until(page, (want) => document.querySelector('#sb-status').textContent === want, expected.status);
        assert.equal(await text(page, '#sb-status'), expected.status);
      }
      if (unfake) await unfake();
    }
  } finally {
    await page.close();
  }
});

test('a certificate the server cannot show: the viewer shows its text, the queue asks what is left; print', async () => {
  const file = targets.write('unshown/scan.pdf', 100);
  // The job runs for real; its certificate is answered as the program answers without one.
  const { page } = await h.openConsole(run.browser, {
    fakes: { '/api/certificate/json': noCertificate.json, '/api/certificate/html': noCertificate.html },
  });
  try {
    await h.queueThroughBrowser(page, [file]);
    // The safety policy refuses /etc at the job's start: it stays on disk.
    await h.queueThroughPicker(page, ['/etc']);
    await page.click('#btn-execute');
    await page.fill('#confirm-input', 'SHRED');
    await page.click('#btn-confirm-shred');
    await page.locator('#btn-dismiss').waitFor({ state: 'visible', timeout: 30000 });
    assert.match(await text(page, '#progress-time'), /^⚠️ Job ended in (\d+m )?\d+s without a readable certificate$/);
    assert.ok(!fs.existsSync(file));
    // Only what is still on disk stays queued (the size of /etc is whatever it holds).
    // Its cause under its path, a short word in the status column.
    const left = await page.$$eval('#queue-body tr', (trs) => trs.map((tr) => [tr.cells[1].textContent,
      tr.querySelector('.path-text').textContent, tr.querySelector('.item-error-block').textContent, tr.cells[4].textContent]));
    assert.deepEqual(left, [['etc', '/etc', '✗ Not destroyed: still on disk', '✗ Not destroyed']]);

    await page.click('#btn-view-cert');
    await page.locator('#modal-cert-viewer').waitFor({ state: 'visible' });
    await h.until(page, (shown) => document.querySelector('#cert-frame').contentDocument?.body?.textContent === shown,
      noCertificate.html.text);
    assert.equal(noCertificate.html.text, 'No certificate generated yet.');
    assert.equal(await text(page, '#modal-cert-viewer .modal-title'), '📜 Sanitization Certificate Preview');
    assert.deepEqual(await page.$$eval('#modal-cert-viewer .modal-footer .btn', (b) => b.map((x) => x.textContent)),
      ['🖨️ Print / Save PDF', '💾 Download HTML', '📊 Export CSV', 'Close']);
    await page.click('[data-action="printViewedCertificate"]');
    assert.equal(await h.printRequests(page), 1);
  } finally {
    await page.close();
  }
});
