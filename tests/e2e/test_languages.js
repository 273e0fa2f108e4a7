// The console's languages against the real program's catalogues: German in the sidebar, a
// dialog and the scripts' texts, kept across a reload and in the saved settings; Arabic
// right to left; English back exactly as it was; a refused code changes nothing.
'use strict';

const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const h = require('./harness');

const run = h.useProgramAndBrowser({ before, after });
const { text } = h;
// As written, before CSS capitals.
const content = (page, selector) => page.locator(selector).first().textContent();

// One real file to queue, for every test of this file.
let targets;
let ITEM;
before(() => {
  targets = h.targetFolder('languages');
  ITEM = targets.write('case-7/ledger.xlsx', 10240);
});
after(() => targets?.remove());

async function chooseLanguage(page, code) {
  await page.click('.settings-btn');
  await page.locator('#modal-settings').waitFor({ state: 'visible' });
  await page.click('#tab-btn-defaults');
  await page.selectOption('#settings-lang-select', code);
  await h.until(page, (lang) => document.documentElement.lang === lang, code);
}

// Every translated text of the page as it stands: markup texts, inline markup, placeholders,
// titles, and the texts the scripts wrote.
const pageTexts = (page) => page.evaluate(() => {
  const all = (selector, read) => [...document.querySelectorAll(selector)].map(read);
  return {
    text: all('[data-i18n]', (e) => e.textContent),
    html: all('[data-i18n-html]', (e) => e.innerHTML.replace(/<span id="confirm-(count|size)">[^<]*<\/span>/g, '')),
    placeholder: all('[data-i18n-placeholder]', (e) => e.placeholder),
    title: all('[data-i18n-title]', (e) => e.title),
    scripts: ['#preset-quick-title', '#preset-maximum-desc', '#queue-count-pill', '#sb-count', '#sb-size', '#exec-summary',
      '#theme-toggle-label', '#queue-body'].map((s) => document.querySelector(s).textContent),
    dir: document.documentElement.dir || 'ltr',
  };
});

test('German: sidebar, dialogs and script texts; kept across a reload and in the saved settings', async () => {
  const { page, log } = await h.openConsole(run.browser);
  await h.waitForRequest(log, (r) => r.path === '/api/check-update');
  await h.queueThroughBrowser(page, [ITEM]);
  await chooseLanguage(page, 'de');
  assert.equal(await page.evaluate(() => localStorage.getItem('vorn_language')), 'de');
  assert.equal(await text(page, '#modal-settings .modal-title'), '⚙️ Konsoleneinstellungen & Organisationsprofil');
  assert.equal(await text(page, '#tab-btn-defaults'), '🛡️ Löschvorgaben');
  await page.click('#btn-save-settings');
  await h.until(page, () => document.querySelector('#settings-feedback').textContent !== '');
  assert.equal(await text(page, '#settings-feedback'), '✓ Einstellungen gespeichert. Organisationsprofil aktualisiert.');
  assert.equal((await h.serverJson('/api/settings')).body.defaults.language, 'de');
  await page.locator('#modal-settings').waitFor({ state: 'hidden' });

  const german = async () => {
    assert.equal(await content(page, '.policy-card .card-title'), 'Löschrichtlinie');
    assert.equal(await text(page, '#preset-quick-title'), '⚡ Schnelles Löschen');
    assert.equal(await text(page, '#mode-technical'), 'Technisch');
    assert.equal(await content(page, '.header-actions .settings-btn'), '⚙️ Einstellungen');
    assert.equal(await page.getAttribute('.help-btn', 'title'), 'Hilfe (F1)');
    assert.match(await text(page, '#storage-capacity'), /^\d+\.\d\d [KMGT]?B frei von \d+\.\d\d [KMGT]?B$/);
    assert.equal(await page.evaluate(() => document.documentElement.dir), 'ltr');
  };
  await german();
  assert.equal(await text(page, '#queue-count-pill'), '1 Ziel in der Warteschlange');
  assert.equal(await text(page, '#sb-count'), 'Ziele: 1');
  assert.equal(await text(page, '#exec-summary'), '1 Ziel ausgewählt (10.00 KB)');
  assert.deepEqual(await page.$$eval('#queue-body td', (cells) => cells.slice(1).map((c) => c.textContent)),
    ['ledger.xlsx', ITEM, '10.00 KB', 'Bereit']);

  // The confirmation asks for SHRED as the check takes it, whatever the language.
  await page.click('#btn-execute');
  await page.locator('#modal-confirm').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#modal-confirm .modal-title'), '⚠️ Unwiderrufliche Löschung bestätigen');
  assert.match(await text(page, '.confirm-prompt'), /^Geben Sie zur Bestätigung SHRED ein/);
  assert.equal(await text(page, '#confirm-count'), '1 Ziel aus der Warteschlange');
  assert.equal(await page.getAttribute('#confirm-input', 'placeholder'), 'SHRED in Großbuchstaben eingeben');
  await page.fill('#confirm-input', 'Shred');
  await page.click('#btn-confirm-shred');
  assert.equal(await text(page, '#confirm-error'),
    'Vorn Shredder: Bitte geben Sie SHRED ausschließlich in Großbuchstaben ein, um die endgültige Vernichtung zu bestätigen.');
  await page.click('#modal-confirm [data-arg="modal-confirm"]');
  await page.keyboard.press('F1');
  assert.equal(await text(page, '#modal-help .modal-title'), 'Hilfe & Dokumentation');
  await page.click('#modal-help [data-arg="modal-help"]');

  log.requests.length = 0;
  await page.reload();
  // The stored language is asked for first and shown before anything else arrives.
  await h.waitForRequest(log, (r) => r.path === '/api/check-update');
  assert.equal(log.requests.find((r) => r.path.startsWith('/api/')).search, '?lang=de');
  await german();
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('i18n-pending')), false);
  await h.screenshot(page, 'lang-de-main');
  await page.click('.settings-btn');
  await page.click('#tab-btn-defaults');
  assert.equal(await page.inputValue('#settings-lang-select'), 'de');
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('Arabic reads right to left; English comes back exactly, left to right', async () => {
  // English chosen here before: the language saved by the test above does not take over.
  const { page, log } = await h.openConsole(run.browser, { storage: { vorn_language: 'en' } });
  await h.waitForRequest(log, (r) => r.path === '/api/check-update');
  await h.queueThroughBrowser(page, [ITEM]);
  const english = await pageTexts(page);
  await chooseLanguage(page, 'ar');
  assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
  assert.equal(await text(page, '#tab-btn-defaults'), '🛡️ إعدادات المسح الافتراضية');
  await h.screenshot(page, 'lang-ar-settings');
  await page.click('#modal-settings .modal-close');
  assert.equal(await content(page, '.policy-card .card-title'), 'سياسة المسح');
  // The sidebar sits on the right of the work area, the queue's first column on its right edge.
  const box = (selector) => page.locator(selector).first().boundingBox();
  assert.ok((await box('.sidebar')).x > (await box('.main-area')).x, 'the sidebar moves to the right');
  const row = await box('#queue-body tr');
  const check = await box('#queue-body td.col-check');
  assert.ok(check.x + check.width > row.x + row.width - 60, 'the queue starts at the right');
  await h.screenshot(page, 'lang-ar-main');
  await page.evaluate(() => { document.querySelector('#progress-panel').hidden = false; });
  await h.screenshot(page, 'lang-ar-progress');
  await page.evaluate(() => { document.querySelector('#progress-panel').hidden = true; });
  await page.click('#btn-execute');
  await h.screenshot(page, 'lang-ar-confirm');
  await page.click('#modal-confirm [data-arg="modal-confirm"]');

  await chooseLanguage(page, 'en');
  await page.click('#modal-settings .modal-close');
  assert.deepEqual(await pageTexts(page), english);
  assert.equal(await page.evaluate(() => localStorage.getItem('vorn_language')), 'en');
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('a stored code the server refuses leaves the console English; saved settings name the language of a new profile',
  async () => {
    let opened = await h.openConsole(run.browser, { storage: { vorn_language: '../de' } });
    await h.waitForRequest(opened.log, (r) => r.path === '/api/check-update');
    assert.ok(opened.log.answered.some((r) => r.path === '/api/i18n' && r.search === '?lang=..%2Fde'));
    assert.equal(await content(opened.page, '.policy-card .card-title'), 'Sanitization Policy');
    assert.equal(await opened.page.evaluate(() => document.documentElement.dir || 'ltr'), 'ltr');
    assert.equal(await opened.page.evaluate(() => getComputedStyle(document.body).visibility), 'visible');
    assert.deepEqual(opened.log.errors, []);
    await opened.page.close();

    const saved = await h.serverJson('/api/settings');
    const settings = { ...saved.body, defaults: { ...saved.body.defaults, language: 'fr' } };
    const token = (await h.serverJson('/api/csrf')).body.csrf_token;
    const stored = await h.serverJson('/api/settings', { method: 'POST', headers: { 'X-CSRF-Token': token },
      body: JSON.stringify(settings) });
    assert.equal(stored.body.success, true);
    opened = await h.openConsole(run.browser);
    await h.until(opened.page, () => document.documentElement.lang === 'fr');
    assert.equal(await content(opened.page, '.policy-card .card-title'), 'Politique d’effacement');
    assert.equal(await opened.page.evaluate(() => localStorage.getItem('vorn_language')), 'fr');
    await opened.page.close();
  });
