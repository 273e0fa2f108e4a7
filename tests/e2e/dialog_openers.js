// How the operator opens each dialog of the console, filled with what the real program
// answers, and how all of them are closed again (Escape, as the operator would).
'use strict';

const h = require('./harness');

const shownDialog = (page, id) => page.locator('#' + id).waitFor({ state: 'visible' });

// Each dialog: how it is opened and filled; each yields the texts to judge.
const DIALOGS = [
  ['modal-browser', async (page) => {
    await page.click('#btn-add-files');
    await shownDialog(page, 'modal-browser');
    await h.until(page, () => document.querySelectorAll('#browser-list .browser-entry').length > 0);
  }],
  ['modal-confirm', async (page) => {
    await page.click('#btn-execute');
    await shownDialog(page, 'modal-confirm');
    await page.fill('#confirm-input', 'shred');
    await page.click('#btn-confirm-shred');
    await page.locator('#confirm-error').waitFor({ state: 'visible' });
  }],
  ['modal-freespace', async (page) => {
    await page.click('[data-action="openFreeSpaceModal"]');
    await shownDialog(page, 'modal-freespace');
  }],
  ['modal-privacy', async (page) => {
    await page.click('[data-action="openPrivacyModal"]');
    await shownDialog(page, 'modal-privacy');
    await page.click('[data-action="runPrivacyScan"]');
    await h.until(page, () => document.querySelector('#privacy-results').children.length > 0, null, 15000);
  }],
  ['modal-volume-wipe', async (page) => {
    await page.click('[data-action="openVolumeWipeModal"]');
    await shownDialog(page, 'modal-volume-wipe');
    await h.until(page, () => document.querySelectorAll('#modal-volume-wipe .volume-entry, #modal-volume-wipe .volume-empty').length > 0, null, 10000);
  }],
  ['modal-certificates', async (page) => {
    await page.click('[data-action="openCertificatesModal"]');
    await shownDialog(page, 'modal-certificates');
    await h.until(page, () => document.querySelectorAll('#vault-body tr').length > 0, null, 10000);
  }],
  ['modal-cert-viewer', async (page) => {
    await page.click('[data-action="openCertificatesModal"]');
    await h.until(page, () => document.querySelectorAll('#vault-body tr').length > 0, null, 10000);
    await page.locator('#vault-body [data-action="viewVaultCertificate"]').first().click();
    await shownDialog(page, 'modal-cert-viewer');
  }],
  ['modal-verify', async (page) => {
    await page.click('[data-action="openCertificatesModal"]');
    await page.click('[data-action="openVerifyModal"]');
    await shownDialog(page, 'modal-verify');
  }],
  ['modal-help', async (page) => {
    await page.keyboard.press('F1');
    await shownDialog(page, 'modal-help');
    // The technical matrix open too: its rows are texts and a table of their own.
    await page.click('#modal-help .help-matrix summary');
  }],
  ['modal-settings', async (page) => {
    await page.click('.settings-btn');
    await shownDialog(page, 'modal-settings');
  }],
];

async function closeAll(page) {
  for (let i = 0; i < 3; i += 1) {
    const open = await page.evaluate(() => [...document.querySelectorAll('.modal-overlay')].some((m) => getComputedStyle(m).display !== 'none'));
    if (!open) return;
    await page.keyboard.press('Escape');
  }
}

// Visible elements of the dialog's box that reach past it (a pixel of rounding allowed),
// and texts cut inside their own box.
const dialogFaults = (page, id) => page.evaluate((dialogId) => {
  const box = document.querySelector('#' + dialogId + ' .modal').getBoundingClientRect();
  const faults = [];
  const name = (e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\s+/).join('.') : '');
  for (const element of document.querySelectorAll('#' + dialogId + ' .modal *')) {
    if (element.getClientRects().length === 0 || getComputedStyle(element).visibility === 'hidden') continue;
    // A closed <details> keeps the boxes of what it hides.
    if (element.closest('details:not([open])') && !element.closest('summary')) continue;
    const r = element.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    // Below the fold of a scrolling part is not outside: it is reached by scrolling down.
    let scrolls = false;
    for (let up = element.parentElement; up && !up.classList.contains('modal-overlay'); up = up.parentElement) {
      if (up.scrollHeight > up.clientHeight + 1 && getComputedStyle(up).overflowY !== 'visible') scrolls = true;
    }
    const outsideSideways = r.left < box.left - 1 || r.right > box.right + 1;
    const outsideDown = !scrolls && (r.top < box.top - 1 || r.bottom > box.bottom + 1);
    if (outsideSideways || outsideDown) {
      faults.push(name(element) + ' at ' + Math.round(r.left) + '..' + Math.round(r.right) + ' of ' + Math.round(box.left) + '..' + Math.round(box.right));
    }
    const style = getComputedStyle(element);
    if (['BUTTON', 'LABEL', 'TH'].includes(element.tagName) && style.overflow === 'hidden' && element.scrollWidth > element.clientWidth + 1) {
      faults.push(name(element) + ' cut: "' + element.textContent.trim().slice(0, 40) + '"');
    }
  }
  return faults;
}, id);

// Chooses the console's language in the settings, as the operator does.
async function chooseLanguage(page, code) {
  await page.click('.settings-btn');
  await shownDialog(page, 'modal-settings');
  await page.click('#tab-btn-defaults');
  await page.selectOption('#settings-lang-select', code);
  await h.until(page, (lang) => document.documentElement.lang === lang, code);
  await closeAll(page);
}

module.exports = { DIALOGS, chooseLanguage, closeAll, dialogFaults, shownDialog };
