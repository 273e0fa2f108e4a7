// The certificate vault and the certificate viewer's save and export buttons. The
// certificate routes are faked with the server's documented reply shapes, so these run
// whether or not this build serves them.
'use strict';

const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const h = require('./harness');

// The real program and one browser for this file.
const run = h.useProgramAndBrowser({ before, after });

const { text } = h;
async function waitForDialogs(log, count) {
  for (let i = 0; i < 200 && log.dialogs.length < count; i += 1) await h.sleep(25);
}

// A certificate record as the list route writes it (members in byte order).
function record(id, overrides = {}) {
  return Object.assign({
    algorithm_name: 'NIST SP 800-88 Rev. 2 (Clear)', certificate_id: id, client_address: '', client_company: '',
    client_contact: '', client_notes: '', compliance_statement: 'Sanitization completed successfully according to the selected media sanitization method and verification procedure. Data blocks and directory entries purged.',
    duration_seconds: 1.5, failed_items: 0, filesystem: 'EXT4', hostname: 'ws-17',
    integrity_seal_sha256: 'a'.repeat(64), items: [], mount_point: '/', operator: 'auditor',
    organization: 'Enterprise IT Department', sanitization_standard: 'NIST SP 800-88 Rev. 2 / IEEE 2883-2022 (Clear)',
    sanitization_status: 'SUCCESS', storage_type: 'NVME SSD', successful_items: 3, timestamp_completed: '13 Dec 2026 10:00:02 UTC',
    timestamp_started: '13 Dec 2026 10:00:00 UTC', total_bytes: 3145728, total_items: 3, total_size_formatted: '3.00 MB',
  }, overrides);
}

// A vault whose list, delete and purge routes behave like the server's.
function fakeVault(records) {
  const vault = { records: [...records], deleted: [] };
  vault.fakes = {
    '/api/info': h.infoReply(),
    '/api/certificates': () => ({ certificates: vault.records, total: vault.records.length }),
    '/api/certificates/delete': (request) => {
      const id = JSON.parse(request.postData()).certificate_id;
      vault.deleted.push(id);
      const before = vault.records.length;
      vault.records = vault.records.filter((r) => r.certificate_id !== id);
      return { certificate_id: id, success: vault.records.length < before };
    },
    '/api/certificates/purge-all': () => {
      const count = vault.records.length;
      vault.records = [];
      return { purged_count: count, success: true };
    },
    '/api/certificate/html': h.rawReply(200, '<!DOCTYPE html><h1>Certificate</h1>'),
    '/api/certificate/csv': (request) => ({ __raw: true, status: 200, contentType: 'text/csv; charset=utf-8',
      text: 'id\n' + new URL(request.url()).searchParams.get('id') + '\n' }),
  };
  return vault;
}

const ID1 = 'VS-20261213-100002-0A1B2C3D4E5F';
const ID2 = 'VS-20261212-090000-FFEEDDCCBBAA';

test('vault lists, views, exports, deletes one and wipes all, with every confirmation', async () => {
  const vault = fakeVault([record(ID1), record(ID2, { timestamp_completed: undefined, timestamp_started: undefined,
    sanitization_standard: undefined, total_items: undefined, total_size_formatted: undefined, algorithm_name: '<b>x</b>' })]);
  const { page, log } = await h.openConsole(run.browser, { fakes: vault.fakes, answers: [false, true, false, true, true] });
  await page.click('[data-action="openCertificatesModal"]');
  await h.until(page, () => document.querySelector('#vault-summary').textContent.startsWith('Found'));
  assert.equal(await text(page, '#modal-certificates .modal-title'), '📜 Compliance Certificate Vault');
  assert.equal(await text(page, '#modal-certificates .modal-subtitle'), 'Cryptographically verified sanitization records & audit manifests');
  assert.equal(await text(page, '#vault-summary'), 'Found 2 certificate(s) in audit vault.');
  assert.deepEqual(await page.$$eval('#vault-table th', (th) => th.map((x) => x.textContent + ':' + getComputedStyle(x).textAlign)),
    // Logical sides, so that the columns mirror in right-to-left languages.
    ['Certificate ID:start', 'Timestamp (UTC):start', 'Standard:start', 'Items:end', 'Total Size:end', 'Actions:center']);
  assert.deepEqual(await page.$$eval('#vault-body tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent))), [
    [ID1, '13 Dec 2026 10:00:02 UTC', 'NIST SP 800-88 Rev. 2 / IEEE 2883-2022 (Clear)', '3', '3.00 MB', '👁️ View📊 CSV🔏 JSON + Sig🗑️'],
    [ID2, 'N/A', '<b>x</b>', '0', '0 B', '👁️ View📊 CSV🔏 JSON + Sig🗑️'],
  ]);
  assert.ok(!(await page.locator('#vault-empty').isVisible()));
  await h.screenshot(page, 'vault-light');

  // View opens the viewer on that certificate, above the vault.
  await page.click('#vault-body tr:nth-child(2) [data-action="viewVaultCertificate"]');
  await page.locator('#modal-cert-viewer').waitFor({ state: 'visible' });
  assert.equal(await page.$eval('#cert-frame', (f) => f.getAttribute('src')), '/api/certificate/html?id=' + ID2);
  await page.click('#modal-cert-viewer .modal-close');

  const download = page.waitForEvent('download');
  await page.click('#vault-body tr:nth-child(1) [data-action="downloadVaultCsv"]');
  assert.equal(new URL((await download).url()).search, '?id=' + ID1);

  // Refused, then accepted, deletion.
  const deleteQuestion = 'Are you sure you want to permanently wipe certificate ' + ID1 + ' from the audit vault? This cannot be undone.';
  await page.click('#vault-body tr:nth-child(1) [data-action="deleteVaultCertificate"]');
  await waitForDialogs(log, 1);
  // The accepted deletion that follows is answered on screen; a request the refused one
  // sent would have come before it.
  await page.click('#vault-body tr:nth-child(1) [data-action="deleteVaultCertificate"]');
  await h.until(page, () => document.querySelector('#vault-summary').textContent === 'Found 1 certificate(s) in audit vault.');
  assert.equal(log.requests.filter((r) => r.path === '/api/certificates/delete').length, 1,
    'a refused confirmation sends nothing');
  assert.deepEqual(vault.deleted, [ID1]);
  assert.deepEqual(JSON.parse(log.requests.find((r) => r.path === '/api/certificates/delete').body), { certificate_id: ID1 });

  // Refused, then accepted, wipe.
  const wipeQuestion = 'CRITICAL WARNING: This will permanently shred and overwrite all compliance certificates and audit ' +
    'records in the vault.\n\nAre you sure you want to destroy all audit history?';
  await page.click('#modal-certificates [data-action="purgeAllCertificatesVault"]');
  await waitForDialogs(log, 3);
  await page.click('#modal-certificates [data-action="purgeAllCertificatesVault"]');
  await h.until(page, () => !document.querySelector('#vault-empty').hidden);
  await waitForDialogs(log, 5);
  assert.deepEqual(log.dialogs.map((d) => d.type + ': ' + d.message), [
    'confirm: ' + deleteQuestion, 'confirm: ' + deleteQuestion, 'confirm: ' + wipeQuestion, 'confirm: ' + wipeQuestion,
    'alert: Vault wiped. 1 certificate record(s) destroyed.',
  ]);
  assert.equal(await text(page, '#vault-empty'), '📭\nNo Certificates in Vault\nPerform a sanitization operation or check your retention settings.');
  assert.ok(!(await page.locator('#vault-table').isVisible()));
  await h.screenshot(page, 'vault-empty-light');

  // A wipe of the empty vault (confirmed) reports none destroyed.
  log.dialogs.length = 0;
  await page.click('#modal-certificates [data-action="purgeAllCertificatesVault"]');
  await waitForDialogs(log, 2);
  assert.deepEqual(log.dialogs.map((d) => d.type + ': ' + d.message),
    ['confirm: ' + wipeQuestion, 'alert: Vault wiped. 0 certificate record(s) destroyed.']);
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('vault failures: list, delete and wipe', async () => {
  const cases = [
    ['/api/certificates/delete', { certificate_id: ID1, success: false }, 'Could not delete certificate record.'],
    ['/api/certificates/delete', { certificate_id: ID1, error: 'Vault locked.', success: false }, 'Vault locked.'],
    ['/api/certificates/delete', h.NOT_FOUND, 'Error deleting certificate: HTTP 404: Endpoint not found'],
    ['/api/certificates/purge-all', { error: 'Vault busy.', success: false }, 'Vault busy.'],
    ['/api/certificates/purge-all', { success: false }, 'Failed to purge certificate vault.'],
    ['/api/certificates/purge-all', h.NOT_FOUND, 'Error purging certificate vault: HTTP 404: Endpoint not found'],
  ];
  const replies = {};
  const vault = fakeVault([record(ID1)]);
  const { page, log } = await h.openConsole(run.browser, {
    fakes: { ...vault.fakes, '/api/certificates/delete': () => replies.delete, '/api/certificates/purge-all': () => replies.purge },
    answers: cases.map(() => true),
  });
  await page.click('[data-action="openCertificatesModal"]');
  await h.until(page, () => document.querySelector('#vault-summary').textContent.startsWith('Found'));
  for (const [route, reply, expected] of cases) {
    const isDelete = route.endsWith('delete');
    replies[isDelete ? 'delete' : 'purge'] = reply;
    log.dialogs.length = 0;
    await page.click(isDelete ? '[data-action="deleteVaultCertificate"]' : '#modal-certificates [data-action="purgeAllCertificatesVault"]');
    await waitForDialogs(log, 2);
    assert.equal(log.dialogs[0]?.type, 'confirm', route);
    assert.equal(log.dialogs[1]?.message, expected, route);
  }

  await h.fake(page, '/api/certificates', h.NOT_FOUND);
  await page.click('[data-action="loadVaultCertificates"]');
  await h.until(page, () => document.querySelector('#vault-summary').textContent.startsWith('Failed'));
  assert.equal(await text(page, '#vault-summary'), 'Failed to load certificates: HTTP 404: Endpoint not found');
  await page.close();
});

test('viewer: save and export through the save dialog, or as a download when it is not there', async () => {
  const cases = [
    ['html', { path: '/home/auditor/cert.html', success: true }, { status: 'Saved HTML Certificate to /home/auditor/cert.html' }],
    ['csv', { path: '/home/auditor/ledger.csv', success: true }, { status: 'Exported CSV Ledger to /home/auditor/ledger.csv' }],
    ['html', { cancelled: true, success: false }, { status: 'unchanged' }],
    ['html', { error: 'Permission denied', success: false }, { alert: 'Failed to save HTML Certificate: Permission denied' }],
    ['csv', { error: 'No certificate available.', success: false }, { alert: 'Failed to export CSV Ledger: No certificate available.' }],
    ['html', h.NOT_FOUND, { download: '/api/certificate/download?id=' + ID1 }],
    ['csv', h.NOT_FOUND, { download: '/api/certificate/csv?id=' + ID1 }],
  ];
  let reply = null;
  const saves = [];
  const vault = fakeVault([record(ID1)]);
  const { page, log } = await h.openConsole(run.browser, {
    fakes: {
      ...vault.fakes,
      '/api/certificate/download': h.rawReply(200, '<h1>Certificate</h1>'),
      '/api/certificate/save': (request) => { saves.push(JSON.parse(request.postData())); return reply; },
    },
  });
  await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
  await page.click('[data-action="openCertificatesModal"]');
  await page.click('[data-action="viewVaultCertificate"]');
  await page.locator('#modal-cert-viewer').waitFor({ state: 'visible' });
  for (const [format, caseReply, expected] of cases) {
    reply = caseReply;
    saves.length = 0;
    log.dialogs.length = 0;
    const statusBefore = await text(page, '#sb-status');
    log.answered.length = 0;
    const download = expected.download ? page.waitForEvent('download') : null;
    await page.click(format === 'html' ? '[data-action="downloadViewedCertificate"]' : '[data-action="downloadViewedCsv"]');
    if (download) {
      const url = new URL((await download).url());
      assert.equal(url.pathname + url.search, expected.download);
    }
    for (let i = 0; i < 40 && saves.length === 0; i += 1) await h.sleep(25);
    if (expected.alert) await waitForDialogs(log, 1);
    else if (expected.status !== 'unchanged') await h.until(page, (s) => document.querySelector('#sb-status').textContent === s, expected.status).catch(() => {});
    if (!expected.alert) {
      // Nothing more shows: once the save is answered, a following action (F1 opens help,
      // beneath the viewer) is handled after whatever the answer led to.
      await h.waitForAnswer(log, (r) => r.path === '/api/certificate/save');
      await page.keyboard.press('F1');
      await page.locator('#modal-help').waitFor({ state: 'visible' });
    }
    assert.deepEqual(saves, [{ format, id: ID1 }]);
    assert.deepEqual(log.dialogs.map((d) => d.message), expected.alert ? [expected.alert] : [], format);
    if (expected.status === 'unchanged') assert.equal(await text(page, '#sb-status'), statusBefore);
    else if (expected.status) assert.equal(await text(page, '#sb-status'), expected.status);
  }
  await page.close();
});

test('viewer on the latest certificate shows the server text when there is none; print', async () => {
  // A job that reports a certificate the server then cannot show (the operator opens it
  // from the finished view).
  let started = false;
  const { page } = await h.openConsole(run.browser, {
    fakes: {
      '/api/info': h.infoReply(),
      '/api/scan': (request) => ({ items: JSON.parse(request.postData()).paths.map((p) => h.pathItem(p, 100)) }),
      '/api/shred': () => { started = true; return { status: 'started' }; },
      '/api/status': () => h.statusReply(started ? { current_status: 'Sanitization complete. Certificate generated.',
        has_certificate: true, certificate_ready: true } : {}),
      '/api/certificate/json': h.NOT_FOUND,
      '/api/certificate/html': h.rawReply(404, 'No certificate generated yet.', 'text/plain; charset=UTF-8'),
    },
  });
  await h.queueThroughBrowser(page, ['/srv/case-41/scan.pdf']);
  await page.click('#btn-execute');
  await page.fill('#confirm-input', 'SHRED');
  await page.click('#btn-confirm-shred');
  await page.click('#btn-view-cert');
  await page.locator('#modal-cert-viewer').waitFor({ state: 'visible' });
  await h.until(page, () => document.querySelector('#cert-frame').contentDocument?.body?.textContent === 'No certificate generated yet.');
  assert.equal(await text(page, '#modal-cert-viewer .modal-title'), '📜 Sanitization Certificate Preview');
  assert.deepEqual(await page.$$eval('#modal-cert-viewer .modal-footer .btn', (b) => b.map((x) => x.textContent)),
    ['🖨️ Print / Save PDF', '💾 Download HTML', '📊 Export CSV', 'Close']);
  await page.click('[data-action="printViewedCertificate"]');
  assert.equal(await h.printRequests(page), 1);
  await page.close();
});
