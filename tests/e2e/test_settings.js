// The settings dialog against the program's real settings store, the theme switch and its
// stored preference, the language selector and the update check.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const { test, before, after, beforeEach } = require('node:test');
const h = require('./harness');

let program;
let browser;
let settingsFile;

before(async () => {
  program = await h.startProgram();
  browser = await h.launchBrowser();
  settingsFile = path.join(program.appData, 'settings.json');
});

after(async () => {
  await browser?.close();
  await program?.stop();
});

beforeEach(() => fs.rmSync(settingsFile, { force: true }));

const text = (page, selector) => page.locator(selector).innerText();
const value = (page, id) => page.inputValue('#' + id);
const checked = (page, id) => page.isChecked('#' + id);

async function openSettings(page) {
  await page.click('.settings-btn');
  await page.locator('#modal-settings').waitFor({ state: 'visible' });
  // The form is filled from the server after the dialog opens.
  await h.until(page, () => document.querySelector('#settings-operator-name').value !== '');
}

test('settings round trip through the real store, and back into a reloaded page', async () => {
  const { page, log } = await h.openConsole(browser);
  await openSettings(page);
  assert.equal(await text(page, '#modal-settings .modal-title'), '⚙️ Console Preferences & Organization Profile');
  assert.ok(await page.locator('#tab-org').isVisible());
  // The program's default document: the user name as operator, everything else default.
  assert.equal(await value(page, 'settings-operator-name'), 'auditor');
  assert.equal(await value(page, 'settings-company-name'), '');
  assert.deepEqual(await page.$$eval('#modal-settings .tab-btn', (b) => b.map((x) => x.textContent)),
    ['🏢 Organization Profile', '🛡️ Sanitization Defaults', '🗄️ Central Record', '🔄 Updates', 'ℹ️ About',
      '💬 Support & Help']);
  await h.screenshot(page, 'settings-org-light');

  await page.fill('#settings-company-name', '  Acme Financial Corporation ');
  await page.fill('#settings-company-address', '100 Wall Street, New York');
  await page.fill('#settings-company-contact', 'security@acme.example');
  await page.fill('#settings-custom-notes', 'Audit #8942');
  await page.fill('#settings-operator-name', '   ');
  await page.click('#tab-btn-defaults');
  assert.ok(!(await page.locator('#tab-org').isVisible()));
  await page.selectOption('#settings-default-sec-level', 'maximum');
  await page.selectOption('#settings-theme-select', 'dark');
  assert.ok(await page.evaluate(() => document.body.classList.contains('theme-dark')), 'the theme applies at once');
  await page.uncheck('#settings-def-verify');
  await page.selectOption('#settings-retention-policy', 'rolling_5');
  await page.check('#settings-mask-paths');
  await h.screenshot(page, 'settings-defaults-dark');
  await page.click('#btn-save-settings');
  await h.until(page, () => document.querySelector('#settings-feedback').textContent !== '');
  assert.equal(await text(page, '#settings-feedback'), '✓ Settings saved. Organization profile updated.');
  await page.locator('#modal-settings').waitFor({ state: 'hidden' });
  assert.deepEqual(await page.$$eval('.preset-row.active', (r) => r.map((x) => x.id)), ['preset-maximum']);
  assert.equal(await page.inputValue('#algo-select'), 'dod_7pass');
  assert.ok(await checked(page, 'chk-verify'), 'saving leaves the sidebar boxes alone');

  const saved = JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
  assert.deepEqual(saved, {
    audit: { mask_paths: true, retention_policy: 'rolling_5' },
    defaults: { auto_update: true, follow_up_wipe: true, language: 'en', obfuscate: true, security_level: 'maximum',
      sound: true, theme: 'dark', verify: false, wipe_slack: true },
    operator_name: 'Security Administrator',
    organization: { company_address: '100 Wall Street, New York', company_contact: 'security@acme.example',
      company_name: 'Acme Financial Corporation', custom_notes: 'Audit #8942' },
    product: { update_channel: 'stable' },
    central_record: {
      postgresql: { enabled: false, host: '', port: 5432, dbname: '', user: '', sslmode: 'verify-full', ca_file: '',
        cert_file: '', key_file: '' },
      syslog: { enabled: false, host: '', port: 6514, transport: 'tls', ca_file: '' },
    },
  });

  // A reloaded page picks the saved level at start-up and shows the saved form.
  await page.reload();
  await h.until(page, () => document.querySelector('#preset-maximum').classList.contains('active'));
  await openSettings(page);
  assert.equal(await value(page, 'settings-company-name'), 'Acme Financial Corporation');
  assert.equal(await value(page, 'settings-custom-notes'), 'Audit #8942');
  assert.equal(await value(page, 'settings-operator-name'), 'Security Administrator');
  assert.equal(await value(page, 'settings-default-sec-level'), 'maximum');
  assert.equal(await value(page, 'settings-retention-policy'), 'rolling_5');
  assert.equal(await checked(page, 'settings-mask-paths'), true);
  assert.equal(await checked(page, 'settings-def-verify'), false);
  assert.equal(await checked(page, 'settings-def-slack'), true);

  // The updates tab, then a reopen: the dialog starts on the organisation tab again.
  await page.click('#tab-btn-updates');
  assert.equal(await text(page, '#update-status-title'), 'Ready to check for updates');
  assert.equal(await text(page, '#update-status-detail'), 'Click "Check for Updates Now" or enable automatic startup checks.');
  assert.equal(await text(page, '#tab-updates .kv-value'), 'v2.0.0 (Native Linux x64)', 'the platform from /api/info');
  await page.click('#tab-btn-about');
  assert.equal(await text(page, '.about-version'), 'v2.0.0 • Native Linux x64 Edition');
  await h.screenshot(page, 'settings-about-dark');
  await page.click('#modal-settings .modal-footer .btn-secondary');
  await openSettings(page);
  assert.ok(await page.locator('#tab-org').isVisible());
  assert.ok(!(await page.locator('#tab-about').isVisible()));
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('form fallbacks: only real booleans are taken, a stored theme wins over the saved one', async () => {
  fs.mkdirSync(program.appData, { recursive: true });
  fs.writeFileSync(settingsFile, JSON.stringify({
    defaults: { verify: 'no', sound: false, theme: 'dark', security_level: 'extreme', auto_update: false },
    audit: { retention_policy: 'ghost', mask_paths: 'yes' },
  }));
  const fresh = await h.openConsole(browser);
  const page = fresh.page;
  await h.until(page, () => document.body.classList.contains('theme-dark'));
  assert.equal(await page.evaluate(() => localStorage.getItem('vorn_theme')), 'dark', 'applied and stored');
  assert.ok(!fresh.log.requests.some((r) => r.path === '/api/check-update'), 'auto_update false: no check');
  await openSettings(page);
  assert.equal(await checked(page, 'settings-def-verify'), true);
  assert.equal(await checked(page, 'settings-def-sound'), false);
  assert.equal(await checked(page, 'chk-sound'), false, 'the sound default reaches the sidebar');
  assert.equal(await checked(page, 'settings-auto-update'), false);
  assert.equal(await checked(page, 'settings-mask-paths'), false);
  assert.equal(await value(page, 'settings-retention-policy'), 'ghost');
  assert.equal(await page.$eval('#settings-default-sec-level', (s) => s.selectedIndex), -1);
  await page.click('#btn-save-settings');
  await page.locator('#modal-settings').waitFor({ state: 'hidden' });
  const saved = JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
  assert.equal(saved.defaults.security_level, 'thorough', 'no valid choice sends the fallback');
  assert.equal(saved.operator_name, 'Security Administrator');
  await page.close();

  const stored = await h.openConsole(browser, { storage: { vorn_theme: 'light' } });
  await h.waitForRequest(stored.log, (r) => r.path === '/api/settings');
  await h.until(stored.page, () => document.body.classList.contains('theme-light')).catch(() => {});
  assert.ok(await stored.page.evaluate(() => document.body.classList.contains('theme-light')));
  assert.equal(await stored.page.evaluate(() => localStorage.getItem('vorn_theme')), 'light');
  await stored.page.close();
});

test('central record tab: the password goes to its own file, never back to the page; a bad value is named', async () => {
  const passwordFile = path.join(program.appData, 'central_record_postgresql.password');
  fs.rmSync(passwordFile, { force: true });
  const { page, log } = await h.openConsole(browser);
  await openSettings(page);
  await page.click('#tab-btn-central');
  await h.until(page, () => document.querySelector('#central-waiting').textContent !== '');
  assert.equal(await text(page, '#central-waiting'), '0 records waiting to be sent');
  assert.equal(await text(page, '#central-pg-password-state'), 'No password is set.');
  await page.check('#central-pg-enabled');
  await page.fill('#central-pg-host', '/run/postgresql');
  await page.fill('#central-pg-dbname', 'audit');
  await page.fill('#central-pg-user', 'vorn_writer');
  await page.fill('#central-pg-password', 's3cret-Value');
  await page.selectOption('#central-pg-sslmode', 'disable');
  await page.click('#btn-save-settings');
  await page.locator('#modal-settings').waitFor({ state: 'hidden' });
  const saved = fs.readFileSync(settingsFile, 'utf8');
  assert.ok(!saved.includes('s3cret'), 'never in settings.json');
  assert.deepEqual(JSON.parse(saved).central_record.postgresql, { enabled: true, host: '/run/postgresql', port: 5432,
    dbname: 'audit', user: 'vorn_writer', sslmode: 'disable', ca_file: '', cert_file: '', key_file: '' });
  assert.equal(fs.readFileSync(passwordFile, 'utf8'), 's3cret-Value');
  assert.equal(fs.statSync(passwordFile).mode & 0o777, 0o600);
  // In use now: the vault says how many wait.
  await page.click('.header-btn[data-action="openCertificatesModal"]');
  await h.until(page, () => !document.querySelector('#vault-central-waiting').hidden);
  assert.equal(await text(page, '#vault-central-waiting'), '0 records waiting to be sent');
  await page.click('#modal-certificates .btn-secondary');

  await openSettings(page);
  await page.click('#tab-btn-central');
  assert.equal(await text(page, '#central-pg-password-state'), 'A password is set. Leave the field empty to keep it.');
  assert.equal(await value(page, 'central-pg-password'), '');
  await page.fill('#central-pg-port', '70000');
  await page.click('#btn-save-settings');
  await h.waitForDialogs(log, 1);
  assert.match(log.dialogs[0].message, /central_record\.postgresql\.port must be a port number/);
  assert.equal(fs.readFileSync(settingsFile, 'utf8'), saved, 'a refused save changes nothing');
  assert.equal(fs.readFileSync(passwordFile, 'utf8'), 's3cret-Value');
  const saves = log.requests.filter((r) => r.path === '/api/settings' && r.method === 'POST');
  assert.equal(JSON.parse(saves[0].body).central_record.postgresql.password, 's3cret-Value');
  assert.ok(!('password' in JSON.parse(saves[1].body).central_record.postgresql), 'an empty field sends none');
  await page.close();
  fs.rmSync(passwordFile, { force: true });
});

test('a save the store cannot write keeps the dialog open and alerts', async () => {
  // A folder where the settings file belongs: the store cannot replace it.
  fs.mkdirSync(settingsFile, { recursive: true });
  // The page's timers run on a clock the test can move: the delayed close of a successful
  // save is proved absent by moving past it, not by waiting.
  const { page, log } = await h.openConsole(browser, { fakeClock: true });
  try {
    await openSettings(page);
    await page.click('#btn-save-settings');
    await h.waitForDialogs(log, 1);
    assert.deepEqual(log.dialogs.map((d) => d.message), ['Failed to save settings.']);
    await page.clock.runFor(800);
    assert.ok(await page.locator('#modal-settings').isVisible());
    assert.equal(await text(page, '#settings-feedback'), '');
    assert.ok(fs.statSync(settingsFile).isDirectory(), 'nothing replaced the folder');
  } finally {
    await page.close();
    fs.rmSync(settingsFile, { recursive: true, force: true });
  }
});

test('theme switch: light at first, toggles, survives reloads and Cancel; other names look light', async () => {
  const { page } = await h.openConsole(browser);
  const look = () => page.evaluate(() => [document.body.className, document.querySelector('#theme-toggle-icon').textContent,
    document.querySelector('#theme-toggle-label').textContent, localStorage.getItem('vorn_theme'),
    getComputedStyle(document.body).getPropertyValue('--bg-card').trim()]);
  await h.until(page, () => document.body.className !== '');
  assert.deepEqual(await look(), ['theme-light', '🌙', 'Dark Mode', null, '#ffffff']);
  await page.click('#theme-toggle');
  assert.deepEqual(await look(), ['theme-dark', '☀️', 'Light Mode', 'dark', '#11192e']);
  await page.reload();
  assert.deepEqual(await look(), ['theme-dark', '☀️', 'Light Mode', 'dark', '#11192e']);
  await page.click('#theme-toggle');
  await page.click('#theme-toggle');
  assert.equal((await look())[3], 'dark', 'toggling twice returns to the first theme');

  await openSettings(page);
  await page.click('#tab-btn-defaults');
  await page.selectOption('#settings-theme-select', 'light');
  await page.click('#modal-settings .modal-footer .btn-secondary');
  assert.deepEqual((await look()).slice(0, 4), ['theme-light', '🌙', 'Dark Mode', 'light'], 'survives Cancel');

  await page.evaluate(() => localStorage.setItem('vorn_theme', 'solarized'));
  await page.reload();
  assert.deepEqual(await look(), ['theme-light', '🌙', 'Dark Mode', 'solarized', '#ffffff']);
  await page.close();
});

test('language choice is stored and shown at once', async () => {
  const { page, log } = await h.openConsole(browser);
  await openSettings(page);
  await page.click('#tab-btn-defaults');
  assert.deepEqual(await page.$$eval('#settings-lang-select option', (o) => o.map((x) => x.value + ' ' + x.textContent)), [
    'en English (US)', 'es Español', 'fr Français', 'de Deutsch', 'zh 中文', 'ja 日本語', 'hi हिन्दी',
    'ru Русский', 'pt Português', 'ar العربية']);
  await page.selectOption('#settings-lang-select', 'de');
  await h.waitForRequest(log, (r) => r.path === '/api/i18n' && r.search === '?lang=de');
  // Kept once the server has answered with the language.
  await h.until(page, () => document.documentElement.lang === 'de');
  assert.equal(await page.evaluate(() => localStorage.getItem('vorn_language')), 'de');
  assert.equal(await value(page, 'settings-lang-select'), 'de');
  assert.equal(await text(page, '#tab-btn-defaults'), '🛡️ Löschvorgaben');
  await page.close();
});

// The vendor's update server, played by this test: the program runs curl for the check,
// and curl reads the .curlrc of the program's home, which sends every connection here
// (its certificate is our own, made for this run).
async function startUpdateServer(home) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-updates-'));
  const [key, cert] = ['key.pem', 'cert.pem'].map((name) => path.join(folder, name));
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=downloads.vorntech.example'], { stdio: 'ignore' });
  const updates = {
    manifest: null, // a value is sent as JSON, a string as it is, null drops the connection
    held: null, // a promise the answer waits for
    server: https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, async (request, response) => {
      await updates.held;
      if (updates.manifest === null) {
        request.socket.destroy();
        return;
      }
      response.end(typeof updates.manifest === 'string' ? updates.manifest : JSON.stringify(updates.manifest));
    }),
    close() {
      updates.server.close();
      fs.rmSync(folder, { recursive: true, force: true });
      fs.rmSync(path.join(home, '.curlrc'), { force: true });
    },
  };
  await new Promise((resolve) => updates.server.listen(0, '127.0.0.1', resolve));
  fs.writeFileSync(path.join(home, '.curlrc'),
    'connect-to = "::127.0.0.1:' + updates.server.address().port + '"\ninsecure\n');
  return updates;
}

test('update check: manual results and the silent check at start-up', async () => {
  const release = { version: '2.1.0', notes: 'Faster verification.\nNew ledger columns.', pub_date: '2026-12-01',
    platforms: { 'linux-x86_64': { url: 'https://downloads.vorntech.example/vs-2.1.0.deb' } } };
  const green = 'rgb(16, 185, 129)';
  const amber = 'rgb(245, 158, 11)';
  const cases = [
    // A server without the route.
    [h.NOT_FOUND, 'Update Check Failed', 'HTTP 404: Endpoint not found', 'rgb(239, 68, 68)', false],
    // The update server cannot be reached, or has no manifest to give.
    [null, 'Update Check Unavailable', 'Unable to reach downloads.vorntech.example (offline or unreachable).', amber, false],
    ['<html>Not Found</html>', 'Update Check Unavailable', 'Update manifest not yet published on server.', amber, false],
    [release, '🚀 Update Available: v2.1.0', 'Faster verification.\nNew ledger columns.', green, true],
    [{ ...release, notes: '' }, '🚀 Update Available: v2.1.0', 'A newer version (v2.1.0) is available for download.', green, true],
    [{ version: '2.0.0', notes: '' }, '✓ Up to Date (v2.0.0)',
      'You are running the latest official release of Vorn Shredder.', green, false],
  ];
  const updates = await startUpdateServer(program.home);
  const { page, log } = await h.openConsole(browser);
  try {
    for (const [answer, title, detail, colour, offered] of cases) {
      const unfake = answer === h.NOT_FOUND ? await h.fake(page, '/api/check-update', answer) : null;
      updates.manifest = answer;
      log.requests.length = 0;
      log.answered.length = 0;
      await page.reload();
      await h.waitForRequest(log, (r) => r.path === '/api/check-update');
      if (offered) await h.until(page, () => document.querySelector('#sb-status').textContent !== 'Ready').catch(() => {});
      // Whatever the silent check shows, it has shown once its answer is in and a following
      // action (the settings dialog, filled from the server) is on screen.
      await h.waitForAnswer(log, (r) => r.path === '/api/check-update', 10000);
      await openSettings(page);
      // The silent check shows only an offered update, in the status bar.
      assert.equal(await text(page, '#sb-status'), offered ? 'Update v2.1.0 available (Settings → Updates)' : 'Ready', title);
      assert.equal(await text(page, '#update-status-title'), offered ? title : (title.startsWith('✓') ? title : 'Ready to check for updates'));
      await page.click('#tab-btn-updates');
      await page.click('#btn-check-update');
      await h.until(page, () => !document.querySelector('#btn-check-update').disabled &&
        !document.querySelector('#update-status-title').textContent.startsWith('Checking'), null, 10000);
      assert.equal(await text(page, '#update-status-title'), title);
      assert.equal(await page.$eval('#update-status-detail', (e) => e.textContent), detail);
      assert.equal(await page.$eval('#update-status-title', (e) => getComputedStyle(e).color), colour, title);
      assert.equal(await page.locator('#update-download-link').isVisible(), offered, title);
      if (offered) {
        assert.equal(await text(page, '#update-download-link'), '⬇️ Download Latest Installer');
        assert.equal(await page.getAttribute('#update-download-link', 'href'), 'https://downloads.vorntech.example/vs-2.1.0.deb');
        await h.screenshot(page, 'settings-update-available-light');
      }
      if (unfake) await unfake();
    }

    // While the check runs (the update server holds its answer): the checking texts, the
    // button disabled, no download link.
    let answer;
    updates.held = new Promise((resolve) => { answer = resolve; });
    updates.manifest = release;
    await page.click('#btn-check-update');
    assert.equal(await text(page, '#update-status-title'), 'Checking downloads.vorntech.example...');
    assert.equal(await text(page, '#update-status-detail'), 'Connecting to update manifest...');
    assert.ok(await page.isDisabled('#btn-check-update'));
    assert.ok(!(await page.locator('#update-download-link').isVisible()));
    answer();
    await h.until(page, () => !document.querySelector('#btn-check-update').disabled);
    assert.equal(await text(page, '#update-status-title'), '🚀 Update Available: v2.1.0');
  } finally {
    updates.held = null;
    updates.close();
    await page.close();
  }
});
