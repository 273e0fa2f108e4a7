// The program's own refusals and item results, and the algorithms' texts, in the console's
// language: real refusals of the real program (protected folders, the system root, a
// target that is not there) read in German and Arabic with no English left; every text
// the console knows has its key, with the same placeholders, in every language.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const h = require('./harness');
const { chooseLanguage } = require('./dialog_openers');

const run = h.useProgramAndBrowser({ before, after });
const LOCALES = path.join(__dirname, '..', '..', 'locales');
const CODES = ['en', 'es', 'fr', 'de', 'zh', 'ja', 'hi', 'ru', 'pt', 'ar'];
const catalogue = (code) => JSON.parse(fs.readFileSync(path.join(LOCALES, code + '.json'), 'utf8'));
const placeholders = (text) => (text.match(/\{\w+\}/g) || []).sort();

// The console's modules without a page: their only outside need at load is the saved language.
async function consoleModule(name) {
  globalThis.localStorage = { getItem: () => null };
  return import('file://' + path.join(__dirname, '..', '..', 'console', 'src', name));
}
const programTable = async () => (await consoleModule('program_texts.js')).PROGRAM_TEXTS;

test('every program text and every algorithm has its key, with the same placeholders, in every language', async () => {
  const table = await programTable();
  assert.ok(table.length > 0);
  const algorithms = (await h.realJson('/api/info')).algorithms;
  const wanted = table.map(([key, english]) => [key, english]);
  for (const entry of algorithms) {
    wanted.push(['algorithm.' + entry.id + '.name', entry.name], ['algorithm.' + entry.id + '.description', entry.description]);
    if (entry.legacy_warning) wanted.push(['algorithm.' + entry.id + '.legacy_warning', entry.legacy_warning]);
  }
  const faults = [];
  for (const code of CODES) {
    const strings = catalogue(code);
    for (const [key, english] of wanted) {
      const own = strings[key];
      if (typeof own !== 'string' || own === '') faults.push(code + ': no ' + key);
      else if (placeholders(own).join() !== placeholders(english).join()) faults.push(code + ': ' + key + ' fills ' + own);
      else if (code === 'en' && own !== english) faults.push('en: ' + key + ' is not the program\'s text: ' + own);
    }
  }
  assert.deepEqual(faults, []);
});

// Each template, filled as the program fills it, is recognised and shown in each language
// with its values in place; a {reason} inside is one of the program's texts, translated too.
test('every template of the table is recognised in the program\'s words and shown translated', async () => {
  const { PROGRAM_TEXTS, programText } = await consoleModule('program_texts.js');
  const { state } = await consoleModule('store.js');
  const reason = 'Operation not permitted';
  const fill = (template, values) => template.replace(/\{(\w+)\}/g, (whole, name) => values[name] ?? whole);
  const faults = [];
  for (const code of ['de', 'ar', 'ja']) {
    const strings = catalogue(code);
    state.i18nStrings = strings;
    state.currentLang = code;
    for (const [key, english, matched] of PROGRAM_TEXTS) {
      const values = {};
      for (const name of placeholders(matched || english)) {
        const bare = name.slice(1, -1);
        values[bare] = bare === 'reason' ? reason : '/srv/case-' + bare;
      }
      const shown = programText(fill(matched || english, values));
      const expected = fill(strings[key], Object.assign({}, values, { reason: strings['program.not_permitted'] }));
      if (shown !== expected) faults.push(code + ' ' + key + ': ' + shown);
    }
  }
  state.i18nStrings = {};
  assert.deepEqual(faults, []);
  assert.equal(programText('Target not found: nothing exists at this path. And more.'),
    'Target not found: nothing exists at this path. And more.', 'a text that only starts like a known one is shown as it came');
});

// Words of the program's English that no translation keeps (names such as chattr, NUL or
// /etc stay as they are in every language).
const ENGLISH = /REFUSED|Refused|CRITICAL|PROTECTION|Operation refused|Select specific|Target not found|nothing exists|cannot be queued|protected|folder/;

const texts = {
  de: { etc: 'ABGELEHNT: Der Pfad liegt im geschützten Systemordner „/etc“. Vorgang abgelehnt.',
    root: 'KRITISCHER SCHUTZ: Das Stammverzeichnis des Systems (/) kann nicht vernichtet werden. Vorgang abgelehnt.',
    missing: 'Ziel nicht gefunden: Unter diesem Pfad existiert nichts.' },
  ar: { etc: 'مرفوض: المسار داخل مجلد النظام المحمي "/etc". تم رفض العملية.',
    root: 'حماية حرجة: لا يمكن إتلاف الدليل الجذر للنظام (/). تم رفض العملية.',
    missing: 'لم يُعثر على الهدف: لا يوجد شيء في هذا المسار.' },
};

// The refusal shown on a listed entry of the built-in browser, and the refusal of the folder shown.
const entryRefusal = (page, entry) => page.locator('#browser-list .browser-entry', { has: page.locator('[title="' + entry + '"]') })
  .locator('.browser-protected').innerText();

for (const code of ['de', 'ar']) {
  test(code + ': the program\'s refusals in the built-in browser and a failed target in the queue', async () => {
    const targets = h.targetFolder('program-texts-' + code);
    const { page, log } = await h.openConsole(run.browser);
    try {
      await chooseLanguage(page, code);
      const own = catalogue(code);
      // Asking is harmless: the listing of / names what the policy refuses, and touches nothing.
      await page.click('#btn-add-files');
      await page.locator('#modal-browser').waitFor({ state: 'visible' });
      await h.browseTo(page, '/');
      const folderRefusal = await page.locator('#browser-refusal').innerText();
      assert.equal(folderRefusal, '🔒 ' + own['browser.folder_refused'].replace('{reason}', texts[code].root));
      assert.equal(await entryRefusal(page, '/etc'), '🔒 ' + texts[code].etc);
      assert.equal(await entryRefusal(page, '/home'), '🔒 ' + own['program.home_root']);
      const shown = await page.$$eval('#browser-list .browser-protected, #browser-refusal', (all) => all.map((e) => e.textContent));
      assert.ok(shown.length >= 3);
      for (const line of shown) assert.doesNotMatch(line, ENGLISH, line);

      // Inside /etc the folder itself is refused, in the same words.
      await h.browseTo(page, '/etc');
      assert.equal(await page.locator('#browser-refusal').innerText(),
        '🔒 ' + own['browser.folder_refused'].replace('{reason}', texts[code].etc));
      await page.click('#modal-browser [data-arg="modal-browser"]');

      // A target that is not there: the job reports it, the queue keeps it with its cause.
      // No follow-up wipe: it would fill a volume that is not the test's.
      const missing = path.join(targets.folder, 'gone', 'report.pdf');
      await h.queueThroughPicker(page, [missing]);
      await page.click('#advanced-toggle');
      await page.uncheck('#chk-follow-up-wipe');
      await page.click('#btn-execute');
      await page.fill('#confirm-input', 'SHRED');
      await page.click('#btn-confirm-shred');
      await h.until(page, () => document.querySelector('#queue-body .item-error-block') !== null, undefined, 30000);
      const error = await page.locator('#queue-body .item-error-block').innerText();
      assert.equal(error, '✗ ' + texts[code].missing);
      assert.doesNotMatch(error, ENGLISH);
      const certificate = await h.realJson('/api/certificate/json');
      assert.equal(certificate.items[0].error, 'Target not found: nothing exists at this path.', 'the record keeps the program\'s English');
      assert.deepEqual(log.errors, []);
    } finally {
      await page.close();
      targets.remove();
    }
  });
}

test('German: the algorithms\' names and descriptions; a text the table does not know is shown as it came', async () => {
  const { page } = await h.openConsole(run.browser);
  try {
    await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
    await chooseLanguage(page, 'de');
    await page.click('#advanced-toggle');
    await page.selectOption('#algo-select', 'gutmann');
    const own = catalogue('de');
    assert.equal(await page.locator('#algo-select option[value="gutmann"]').textContent(),
      own['algorithm.gutmann.name'] + ' (35 Durchgänge)');
    assert.equal(await page.locator('#algo-select option[value="quick_zero"]').textContent(),
      own['algorithm.quick_zero.name'] + ' (1 Durchgang)');
    assert.equal(await page.locator('#algo-description').textContent(),
      own['algorithm.gutmann.description'] + ' (' + own['algorithm.gutmann.legacy_warning'] + ')');
    await page.selectOption('#algo-select', 'nist_clear');
    assert.equal(await page.locator('#algo-description').textContent(), own['algorithm.nist_clear.description']);

    const unknown = 'Something the console has never seen: /srv/x';
    assert.equal(await page.evaluate(async (text) => (await import('/src/program_texts.js')).programText(text), unknown), unknown);
    // A known text nested in another is translated inside it.
    const nested = await page.evaluate(async () => (await import('/src/program_texts.js')).programText(
      'Cannot open file for writing: Operation not permitted: the entry is marked immutable (chattr +i); root can clear that with chattr -i'));
    assert.equal(nested, own['program.open_for_writing'].replace('{reason}',
      own['program.not_permitted_because'].replace('{reason}', own['program.entry_immutable'])));
  } finally {
    await page.close();
  }
});
