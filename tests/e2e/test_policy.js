// Security presets in both view modes, the algorithm selector, the drive banner, and the
// console's pure text helpers as the page itself runs them.
'use strict';

const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const h = require('./harness');

// The real program and one browser for this file.
const run = h.useProgramAndBrowser({ before, after });

const presetTexts = (page) => page.$$eval('.preset-row', (rows) => rows.map((row) =>
  row.querySelector('.preset-title').textContent + ' | ' + row.querySelector('.preset-desc').textContent));
const activePresets = (page) => page.$$eval('.preset-row.active', (rows) => rows.map((row) => row.id));

test('policy view modes rewrite the presets and the mode is stored', async () => {
  const { page } = await h.openConsole(run.browser);
  assert.deepEqual(await presetTexts(page), [
    '⚡ Fast WipeRecommended | Deletes permanently in 1 quick pass • Safe for SSDs',
    '🛡️ Strong Wipe | Overwrites data 3 times • Best for private & financial files',
    '🔒 Deep Purge | Overwrites 7 times • Best before selling or donating PC',
  ]);
  await page.click('#mode-technical');
  const technical = [
    '⚡ NIST SP 800-88 ClearRecommended | 1 Pass (0x00 + TRIM) • The least flash wear',
    '🛡️ DoD 5220.22-M (3-Pass) | 3 Passes (0x00 / 0xFF / CSPRNG) • Confidential & financial',
    '🔒 DoD 5220.22-M ECE (7-Pass) | 7 Passes (0x55/0xAA/Random/0x96/0x00/0xFF/Random)',
  ];
  assert.deepEqual(await presetTexts(page), technical);
  const colours = () => page.$$eval('.mode-toggle button', (buttons) =>
    buttons.map((b) => getComputedStyle(b).backgroundColor + ' ' + getComputedStyle(b).color));
  assert.deepEqual(await colours(), ['rgba(0, 0, 0, 0) rgb(71, 85, 105)', 'rgb(2, 132, 199) rgb(255, 255, 255)']);
  assert.equal(await page.evaluate(() => localStorage.getItem('vorn_policy_mode')), 'technical');

  await page.reload();
  assert.deepEqual(await presetTexts(page), technical);
  // Anything but "technical" shows the simple texts.
  await page.evaluate(() => localStorage.setItem('vorn_policy_mode', 'expert'));
  await page.reload();
  assert.match((await presetTexts(page))[0], /^⚡ Fast Wipe/);
  assert.equal(await page.evaluate(() => localStorage.getItem('vorn_policy_mode')), 'simple');
  await page.close();
});

test('presets and the algorithm selector follow each other; the legacy warning shows in amber', async () => {
  const { page, log } = await h.openConsole(run.browser);
  await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
  assert.ok(!(await page.locator('#advanced-panel').isVisible()));
  await page.click('#advanced-toggle');
  assert.equal(await page.locator('#advanced-arrow').innerText(), '▼');
  assert.deepEqual(await page.$$eval('#advanced-panel .check-row', (rows) => rows.map((r) =>
    r.textContent.trim() + '=' + r.querySelector('input').checked)), [
    'Wipe Cluster Slack (4KB)=true', 'Scramble Names=true', 'Verify Read-Back Overwrites=true',
    'Issue Storage TRIM=true', 'Wipe free space after shredding on copy-on-write and journalled volumes=true',
    'Audio Alerts=true',
  ]);
  assert.equal(await page.locator('#algo-description').innerText(),
    'Official United States Federal standard for logical and physical storage media clearing.');

  const cases = [
    ['dod_7pass', ['preset-maximum']],
    ['dod_3pass', ['preset-thorough']],
    ['nist_purge', []],
    ['nist_clear', ['preset-quick']],
  ];
  for (const [algorithm, presets] of cases) {
    await page.selectOption('#algo-select', algorithm);
    assert.deepEqual(await activePresets(page), presets, algorithm);
  }

  await page.selectOption('#algo-select', 'gutmann');
  assert.deepEqual(await activePresets(page), []);
  assert.equal(await page.locator('#algo-description').innerText(),
    'Exhaustive 35-pass algorithm designed to counteract magnetic force microscopy (MFM). (Notice: 35-pass ' +
    'overwrite is designed for older MTR/PRML magnetic platters. On modern SSDs, NIST SP 800-88 Clear or ATA ' +
    'TRIM is recommended to prevent premature NAND wear.)');
  assert.equal(await page.locator('.legacy-warning').evaluate((e) => getComputedStyle(e).color), 'rgb(180, 83, 9)');

  await page.click('#preset-maximum');
  assert.equal(await page.inputValue('#algo-select'), 'dod_7pass');
  assert.ok(await page.isChecked('#radio-maximum'));
  await page.click('#advanced-toggle');
  assert.equal(await page.locator('#advanced-arrow').innerText(), '▶');
  await h.screenshot(page, 'policy-maximum-light');
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('the drive banner names the medium and shows the smart tip for solid-state drives', async () => {
  // Media this machine may not have, in the real reply of /api/info.
  const cases = [
    [h.DRIVES.nvme, 'NVMe SSD', 'NVMe SSD (EXT4) on /', 'NVMe SSD'],
    [h.DRIVES.usbSsd, 'SSD', 'SSD (EXT4) on /', 'SSD'],
    [h.DRIVES.usbStick, 'USB FLASH', 'USB FLASH (VFAT) on /media/stick', null],
    [h.DRIVES.hdd, 'HDD', 'HDD (EXT4) on /', null],
    [h.DRIVES.networkShare, 'NETWORK SHARE', 'NETWORK SHARE (EXT4) on /', null],
  ];
  let info = await h.infoWithDrive(cases[0][0]);
  const { page } = await h.openConsole(run.browser, { fakes: { '/api/info': () => info } });
  for (const [drive, label, tooltip, tipDrive] of cases) {
    info = await h.infoWithDrive(drive);
    await page.reload();
    await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
    await h.until(page, () => document.querySelector('#sb-media').title !== '');
    assert.equal(await page.locator('#sb-media-label').innerText(), label, label);
    assert.equal(await page.getAttribute('#sb-media', 'title'), tooltip, label);
    assert.equal(await page.locator('#smart-tip').isVisible(), tipDrive !== null, label);
    if (tipDrive) {
      assert.equal(await page.locator('#smart-tip').innerText(),
        '💡 Smart Tip: Detected ' + tipDrive + '. 1-Pass Quick & Secure is optimal to preserve flash lifespan.');
    }
  }
  await page.close();
});

test('text helpers: sizes, markup escaping, durations and parent folders', async () => {
  const { page } = await h.openConsole(run.browser);
  // The pure helpers, from the module the program serves.
  const results = await page.evaluate(async () => {
    const { formatBytes, escapeHtml, formatTimeDuration, parentPath } = await import('/src/format.js');
    return {
      bytes: [0, -5, 1, 512, 1023, 1024, 1536, 1048575, 1024 ** 4, 1024 ** 5].map(formatBytes),
      escaped: ['a<b>&c', '"q" it\'s', '', null, undefined, '&amp;'].map(escapeHtml),
      durations: [undefined, 0, -3, 59.4, 60, 61, 3599, 3725].map(formatTimeDuration),
      parents: ['/home/ann/docs', '/home', '/', 'C:/Users', 'C:\\Users\\x', 'C:/', '/tmp/dir/'].map(parentPath),
    };
  });
  assert.deepEqual(results.bytes, ['0 B', '0 B', '1.00 B', '512.00 B', '1023.00 B', '1.00 KB', '1.50 KB',
    '1024.00 KB', '1.00 TB', '1024.00 TB']);
  assert.deepEqual(results.escaped, ['a&lt;b&gt;&amp;c', '&quot;q&quot; it&#39;s', '', '', '', '&amp;amp;']);
  assert.deepEqual(results.durations, ['0s', '0s', '0s', '59s', '1m 0s', '1m 1s', '59m 59s', '1h 2m']);
  assert.deepEqual(results.parents, ['/home/ann', '/', '/', 'C:/', 'C:/Users', 'C:/', '/tmp']);
  await page.close();
});
