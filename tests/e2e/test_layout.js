// The console at 800 px and 1,280 px wide, in English and in German (the longest texts):
// no element of a dialog lies outside it, no label of the main view is cut, the algorithm
// box is not clipped, and Escape closes each dialog. Screenshots go to the artifacts.
'use strict';

const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const h = require('./harness');
const { DIALOGS, chooseLanguage, closeAll, dialogFaults } = require('./dialog_openers');

const run = h.useProgramAndBrowser({ before, after });

// Labels of the main view cut short (ellipsis or hidden overflow), and the algorithm box
// past its card.
const mainFaults = (page) => page.evaluate(() => {
  const faults = [];
  for (const element of document.querySelectorAll('.sidebar *, .workspace *, header *, .guarantee-bar *')) {
    if (element.getClientRects().length === 0 || !element.textContent.trim() || element.children.length > 0) continue;
    const style = getComputedStyle(element);
    const clips = style.overflow === 'hidden' || style.textOverflow === 'ellipsis';
    // Paths and names in the queue and the running status may be shortened on purpose
    // (their whole text is in their title); labels may not. Screen-reader labels are
    // hidden on purpose.
    if (clips && element.scrollWidth > element.clientWidth + 1 &&
        !element.closest('.path-text, .mono, .status-pill, #sb-status, #queue-body, .visually-hidden')) {
      faults.push((element.id || element.className || element.tagName) + ' cut: "' + element.textContent.trim().slice(0, 40) + '"');
    }
  }
  const select = document.querySelector('#algo-select');
  if (select && select.getClientRects().length > 0) {
    const card = select.closest('.card, .policy-card, section, aside').getBoundingClientRect();
    const r = select.getBoundingClientRect();
    if (r.right > card.right + 1 || r.left < card.left - 1) faults.push('#algo-select past its card');
  }
  return faults;
});

let targets;
before(() => { targets = h.targetFolder('layout'); });
after(() => targets?.remove());

for (const width of [800, 1280]) {
  test(width + ' px: every dialog inside its box, labels whole, Escape closes it', { timeout: 120000 }, async () => {
    await h.shredThroughApi([targets.write('done-' + width + '/minutes.txt', 2000)]);
    const item = targets.write('queued-' + width + '/quarterly report.ods', 4096);
    const faults = [];
    for (const code of ['en', 'de']) {
      const { page, log } = await h.openConsole(run.browser, { storage: { vorn_language: 'en' } });
      try {
        await page.setViewportSize({ width, height: 720 });
        await h.queueThroughBrowser(page, [item]);
        if (code !== 'en') await chooseLanguage(page, code);
        await page.click('#advanced-toggle');
        faults.push(...(await mainFaults(page)).map((f) => code + ' main: ' + f));
        await h.screenshot(page, 'layout-' + width + '-' + code + '-main');
        for (const [id, open] of DIALOGS) {
          await open(page);
          faults.push(...(await dialogFaults(page, id)).map((f) => code + ' ' + id + ': ' + f));
          if (code === 'de' || width === 800) await h.screenshot(page, 'layout-' + width + '-' + code + '-' + id);
          // Escape closes the dialog in front, and the one behind it next.
          await page.keyboard.press('Escape');
          await h.until(page, (dialogId) => getComputedStyle(document.getElementById(dialogId)).display === 'none', id);
          await closeAll(page);
        }
        assert.deepEqual(log.errors, []);
      } finally {
        await page.close();
      }
    }
    assert.deepEqual(faults, []);
  });
}
