// Every dialog in every language, opened as the operator opens it and filled with what the
// real program answers (a folder list, a privacy scan, the volumes, a vault with a record):
// no text in it may be English in another language, but for paths, numbers, file-system
// names, the confirmation words and the names of standards, formats and programs.
'use strict';

const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const h = require('./harness');
const { DIALOGS, chooseLanguage, closeAll, dialogFaults } = require('./dialog_openers');

const run = h.useProgramAndBrowser({ before, after });
const LANGUAGES = ['de', 'fr', 'es', 'pt', 'ru', 'ar', 'hi', 'ja', 'zh'];
const LATIN = new Set(['de', 'fr', 'es', 'pt']);

// Words that are the same in every language: names, not English.
const NAMES = new Set(`SHRED WIPE Vorn Shredder NIST SP Rev DoD Gutmann Schneier Bruce Peter VSITR HMG IS5 RCMP TSSIT OPS
  II III BSI GOST Baseline Enhanced SHA JSON CSV HTML PDF QR PEM Ed25519 TRIM SSD HDD NVMe USB UTC ID PostgreSQL syslog TLS
  TCP RFC EXT4 EXT3 EXT2 BTRFS XFS VFAT F2FS NTFS exFAT ZFS Linux Windows macOS JavaScript OpenSSL openssl sha256sum jq
  KB MB GB TB Sig sig json csv pdf html pem pub txt htm Enter Esc F1 F2 F5 Ctrl Alt Tab fstrim chattr AES CTR ATA NVM
  Secure Erase Sanitize IEEE IS vorntech example www https http localhost Base64 hsperfdata Trash thumbnails Recent GPT
  SMART Purge Clear Destroy ISO IEC Native Edition FTL IT CA ECE PC Titan VornTech Dropbox OneDrive
  Shell sslmode verify-full verify-ca require prefer disable MiB root fsync ext btrfs`.split(/\s+/));
// Words a text in German, French, Spanish or Portuguese would not hold unless English.
const ENGLISH_ONLY = new Set(`the and with this that from your will been which were files folders items selected close
  cancel scan download refresh trusted remove save settings help queued shredding wipe choose select queue drive disk free
  space found none only when then each every there their here what after before into over under than about`.split(/\s+/));

function latinWords(text) {
  const stripped = text
    .replace(/\b[\w.+-]+@[\w.-]+\b/g, ' ')
    .replace(/\S*[\/\\]\S*/g, ' ')               // paths and addresses
    .replace(/\b[0-9a-f]{4}\b/g, ' ')               // key fingerprints in groups
    .replace(/\S*\d\S*/g, ' ')                    // numbers, sizes, ids, fingerprints
    .replace(/\b[\w-]+\.[A-Za-z]{2,5}\b/g, ' ');  // file names
  // Words of Latin letters only: a word with letters of its own (ü, ç, ñ) is not English.
  return (stripped.match(/\p{L}[\p{L}'’-]*\p{L}/gu) || [])
    .filter((word) => /^[A-Za-z'’-]+$/.test(word) && !NAMES.has(word));
}

// The English a text in language `code` still holds; null when none.
function englishIn(code, text, englishTexts) {
  const words = latinWords(text);
  if (words.length === 0) return null;
  if (!LATIN.has(code)) return words.join(' ');
  const english = words.filter((word) => ENGLISH_ONLY.has(word.toLowerCase()));
  if (english.length > 0) return english.join(' ');
  if (englishTexts.has(text) && words.length >= 2) return words.join(' ');
  return null;
}

// The texts of a dialog as shown: visible text, placeholders, titles, options and values.
const dialogTexts = (page, id) => page.evaluate((dialogId) => {
  const root = document.getElementById(dialogId);
  const out = [];
  // What a record says (its algorithm, as signed), each language's own name, a volume's
  // label and mount point and the names of what the privacy scan found (the system's names;
  // other tests mount volumes meanwhile, and the scan reads the machine's own /tmp) stay as written.
  const kept = (element) => element.closest('.record-value, #settings-lang-select, .volume-name, .privacy-name');
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!parent || parent.closest('script,style,iframe') || kept(parent) || !shown(parent)) continue;
    const text = node.textContent.replace(/\s+/g, ' ').trim();
    if (text) out.push(text);
  }
  for (const element of root.querySelectorAll('[placeholder],[title],option')) {
    if (kept(element)) continue;
    if (element.tagName === 'OPTION' ? !shown(element.parentElement) : !shown(element)) continue;
    for (const value of [element.getAttribute('placeholder'), element.getAttribute('title'),
      element.tagName === 'OPTION' ? element.textContent : null]) {
      if (value && value.trim() && !value.startsWith('-----')) out.push(value.replace(/\s+/g, ' ').trim());
    }
  }
  return out;
}, id);

// The settings dialog's tabs, each judged as shown.
async function settingsTabs(page) {
  const texts = [];
  for (const tab of await page.$$eval('#modal-settings [id^="tab-btn-"]', (tabs) => tabs.map((t) => t.id))) {
    await page.click('#' + tab);
    texts.push(...await dialogTexts(page, 'modal-settings'));
  }
  return texts;
}

// Elements found outside their dialog, in any language.
const outside = [];

async function allTexts(code, item) {
  const { page, log } = await h.openConsole(run.browser, { storage: { vorn_language: 'en' } });
  try {
    // Queued in English (the harness reads the browser's English feedback), then the
    // language chosen as the operator chooses it.
    await h.queueThroughBrowser(page, [item]);
    await chooseLanguage(page, code);
    const texts = {};
    for (const [id, open] of DIALOGS) {
      await open(page);
      texts[id] = id === 'modal-settings' ? await settingsTabs(page) : await dialogTexts(page, id);
      // Each language's texts fit the dialog as well (a longer word may push a button out).
      outside.push(...(await dialogFaults(page, id)).map((fault) => code + ' ' + id + ': ' + fault));
      await closeAll(page);
    }
    assert.deepEqual(log.errors, []);
    return texts;
  } finally {
    await page.close();
  }
}

let targets;
before(() => { targets = h.targetFolder('dialogs'); });
after(() => targets?.remove());

test('every dialog in every language holds no English but names, paths and numbers, and fits its box', { timeout: 170000 }, async () => {
  await h.shredThroughApi([targets.write('done/minutes.txt', 2000)]);
  const item = targets.write('queued/ledger.ods', 4096);
  const english = await allTexts('en', item);
  for (const [id, texts] of Object.entries(english)) assert.ok(texts.length > 3, id + ' was shown with its texts');
  const found = [];
  for (const code of LANGUAGES) {
    const shown = await allTexts(code, item);
    for (const [id, texts] of Object.entries(shown)) {
      const englishTexts = new Set(english[id]);
      for (const text of texts) {
        const words = englishIn(code, text, englishTexts);
        if (words) found.push(code + ' ' + id + ': "' + text + '" (' + words + ')');
      }
    }
  }
  assert.deepEqual([...new Set(found)], []);
  assert.deepEqual(outside, [], 'every dialog fits its box in every language');
});
