// Signed certificates in the console against the real program: the verifier fed the
// vault's JSON file with its .sig, a tampered copy and a saved HTML page; a key of
// another installation trusted and removed; this installation's key in the settings.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const h = require('./harness');

const run = h.useProgramAndBrowser({ before, after });
const { text } = h;

// One real job through the API, as the console would start it; returns its id.
async function shredOneFile(folder) {
  const file = path.join(folder, 'board-minutes.txt');
  fs.writeFileSync(file, 'confidential minutes\n'.repeat(50));
  const token = (await h.serverJson('/api/csrf')).body.csrf_token;
  const started = await fetch(h.ORIGIN + '/api/shred', {
    method: 'POST', headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': token },
    body: JSON.stringify({ paths: [file], algorithm: 'quick_zero' }),
  });
  assert.deepEqual(await started.json(), { status: 'started' });
  for (let i = 0; i < 400 && (await h.serverJson('/api/status')).body.is_running; i += 1) await h.sleep(25);
  assert.ok(!fs.existsSync(file));
  return (await h.serverJson('/api/certificate/json')).body.certificate_id;
}

async function download(route, file) {
  const reply = await fetch(h.ORIGIN + route);
  assert.equal(reply.status, 200, route);
  fs.writeFileSync(file, Buffer.from(await reply.arrayBuffer()));
  return file;
}

async function checkFiles(page, files) {
  await page.locator('#verify-result').evaluate((box) => { box.hidden = true; });
  await page.setInputFiles('#verify-files', files);
  await page.locator('#verify-result .verify-verdict').waitFor({ state: 'visible', timeout: 10000 });
  return {
    verdict: await text(page, '#verify-result .verify-verdict'),
    who: await text(page, '#verify-result .verify-who'),
    says: await text(page, '#verify-result .verify-record').catch(() => ''),
    failing: await page.$$eval('#verify-result .check-fail strong', (items) => items.map((item) => item.textContent)),
  };
}

test('the verifier checks the vault pair, a tampered copy and a saved page; trusted keys come and go', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-verify-'));
  try {
    const id = await shredOneFile(folder);
    const json = await download('/api/certificate/file?id=' + id, path.join(folder, 'cert_' + id + '.json'));
    const sig = await download('/api/certificate/signature?id=' + id, path.join(folder, 'cert_' + id + '.json.sig'));
    const page = await download('/api/certificate/download?id=' + id, path.join(folder, 'saved.html'));
    const tamperedFolder = fs.mkdtempSync(path.join(folder, 'tampered-'));
    const tampered = path.join(tamperedFolder, 'cert_' + id + '.json');
    fs.writeFileSync(tampered, fs.readFileSync(json, 'utf8').replace('board-minutes', 'board-minutez'));
    const key = (await h.serverJson('/api/signing-key')).body;

    const { page: console_, log } = await h.openConsole(run.browser, { answers: [true] });
    await console_.click('[data-action="openCertificatesModal"]');
    await console_.click('[data-action="openVerifyModal"]');
    await console_.locator('#modal-verify').waitFor({ state: 'visible' });

    const genuine = await checkFiles(console_, [json, sig]);
    assert.equal(genuine.verdict, '✓ Authentic and consistent');
    assert.equal(genuine.who, 'Certificate ' + id + '. Signed by this installation (key ' + key.fingerprint_grouped + ').');
    assert.deepEqual(genuine.failing, []);

    const changed = await checkFiles(console_, [tampered, sig]);
    assert.equal(changed.verdict, '✗ Not verified');
    assert.deepEqual(changed.failing, ['✗ Signature']);

    const unsigned = await checkFiles(console_, [json]);
    assert.deepEqual(unsigned.failing, ['✗ Signature']);

    const saved = await checkFiles(console_, [page]);
    assert.equal(saved.verdict, '✓ Authentic and consistent');
    assert.match(saved.says, /^The record says: SUCCESS; 1 item\(s\), 1 destroyed, 0 failed; /);

    // The same page with a status edited: the record's own words are still shown, as the body.
    const edited = path.join(tamperedFolder, 'edited.html');
    fs.writeFileSync(edited, fs.readFileSync(page, 'utf8').replace('✓ SUCCESS', '✓ SUCCESS (all verified twice)'));
    const forged = await checkFiles(console_, [edited]);
    assert.equal(forged.verdict, '✗ Not verified');
    assert.deepEqual(forged.failing, ['✗ Page as issued']);
    assert.match(forged.says, /^The record says: SUCCESS; 1 item/);

    // Another installation's key: trusted under a label, listed, then removed.
    const other = path.join(folder, 'other.pem');
    execFileSync('openssl', ['genpkey', '-algorithm', 'ed25519', '-out', other]);
    const otherPublic = execFileSync('openssl', ['pkey', '-in', other, '-pubout']).toString();
    await console_.fill('#trusted-key-label', 'Branch office');
    await console_.fill('#trusted-key-pem', otherPublic);
    await console_.click('[data-action="addTrustedKey"]');
    await h.until(console_, () => document.querySelectorAll('#trusted-keys-body button').length === 1);
    assert.match(await text(console_, '#trusted-keys-body'), /^Branch office\t[0-9a-f]{4}( [0-9a-f]{4}){15}/);
    await console_.fill('#trusted-key-pem', 'not a key');
    await console_.click('[data-action="addTrustedKey"]');
    await h.until(console_, () => /^The key was not added/.test(document.querySelector('#trusted-key-feedback').textContent));
    await console_.click('#trusted-keys-body [data-action="removeTrustedKey"]');
    await h.until(console_, () => document.querySelectorAll('#trusted-keys-body button').length === 0);
    assert.equal(log.dialogs.length, 1, 'removal asked once');
    assert.deepEqual((await h.serverJson('/api/trusted-keys')).body.keys, []);

    // The settings dialog names this installation's key.
    await console_.click('[data-action="closeModal"][data-arg="modal-verify"]');
    await console_.click('[data-action="closeModal"][data-arg="modal-certificates"]');
    await console_.click('[data-action="openSettingsModal"]');
    await h.until(console_, (expected) => document.querySelector('#signing-key-fingerprint').textContent === expected,
      key.fingerprint_grouped);
    assert.equal(await text(console_, '#signing-key-problem'), '');
    await console_.close();
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
