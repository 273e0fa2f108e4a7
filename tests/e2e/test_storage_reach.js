// What the operator learns before SHRED about volumes where an overwrite may not reach the
// old blocks: the profile's reach advisory in the drive panel and in the confirmation, and
// the follow-up free-space wipe option with its consequence, stored with the settings.
// This machine's volumes overwrite in place, so the copy-on-write and log-structured
// profiles are the real replies of /api/info and /api/scan with the medium changed.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after, beforeEach } = require('node:test');
const h = require('./harness');

const run = h.useProgramAndBrowser({ before, after });
const { text } = h;
const visible = (page, selector) => page.locator(selector).isVisible();

async function openConfirmation(page) {
  await page.click('#btn-execute');
  await page.locator('#modal-confirm').waitFor({ state: 'visible' });
}

// Confirms and returns the body of the shred request this sent; the job runs to its end.
async function shred(page, log) {
  const before = log.requests.filter((r) => r.path === '/api/shred').length;
  await page.fill('#confirm-input', 'SHRED');
  await page.click('#btn-confirm-shred');
  await h.waitForRequest(log, (r) => r.path === '/api/shred' && log.requests.filter((s) => s.path === '/api/shred').indexOf(r) === before);
  await page.locator('#btn-dismiss').waitFor({ state: 'visible', timeout: 30000 });
  return JSON.parse(log.requests.filter((r) => r.path === '/api/shred')[before].body);
}

let settingsFile;
let targets;
beforeEach(() => {
  settingsFile = path.join(run.program.appData, 'settings.json');
  fs.rmSync(settingsFile, { force: true });
});
before(() => { targets = h.targetFolder('reach'); });
after(() => targets?.remove());

test('a copy-on-write system volume: advisory in the panel and before SHRED, follow-up wipe sent', async () => {
  // The jobs run for real: their files lie on an ext4 volume of ours, which really
  // overwrites in place, so no follow-up wipe fills a volume we do not own.
  const volume = h.scratchVolume();
  const { page, log } = await h.openConsole(run.browser,
    { fakes: { '/api/info': await h.infoWithDrive(h.DRIVES.btrfsSystem) } });
  await h.fakeScanDrive(page, () => h.DRIVES.btrfsSystem);
  try {
    const advice = h.DRIVES.btrfsSystem.reach_advisory;
    await h.until(page, () => !document.querySelector('#storage-card').hidden);
    assert.equal(await text(page, '#storage-reach-advisory'), '⚠️ ' + advice);

    // The option is on by default and says nothing until it is turned off.
    await page.click('#advanced-toggle');
    assert.ok(await page.isChecked('#chk-follow-up-wipe'));
    assert.equal(await text(page, 'label:has(#chk-follow-up-wipe)'),
      'Wipe free space after shredding on copy-on-write and journalled volumes');
    assert.ok(!(await visible(page, '#follow-up-wipe-note')));

    const first = volume.write('tax-2025.pdf', 1024);
    await h.queueThroughBrowser(page, [first]);
    await openConfirmation(page);
    const stage = (await text(page, '#confirm-reach')).split('\n');
    assert.equal(stage[0], '⚠️ / (BTRFS): ' + advice);
    assert.match(stage[1], /^Then, as the last stage of this job, the free space of \/ \((\d+\.\d\d [KMGT]?B)\) is overwritten once; it takes as long as writing \1\.$/);
    assert.equal(stage.length, 2);
    await h.screenshot(page, 'confirm-reach-light');
    assert.equal((await shred(page, log)).follow_up_wipe, true);
    assert.ok(!fs.existsSync(first));

    // Off: the consequence beside the box, and again in the confirmation; the request says false.
    await page.reload();
    await h.until(page, () => !document.querySelector('#storage-card').hidden);
    await page.click('#advanced-toggle');
    await page.uncheck('#chk-follow-up-wipe');
    assert.equal(await text(page, '#follow-up-wipe-note'),
      'The certificate will record that old copies may remain on such volumes.');
    await h.queueThroughBrowser(page, [volume.write('tax-2026.pdf', 1024)]);
    await openConfirmation(page);
    assert.equal(await text(page, '#confirm-reach'), '⚠️ / (BTRFS): ' + advice + '\n' +
      'Free-space wipe after shredding is off: the certificate will record that old copies may remain on such volumes.');
    assert.equal((await shred(page, log)).follow_up_wipe, false);
    await page.check('#chk-follow-up-wipe');
    assert.ok(!(await visible(page, '#follow-up-wipe-note')));
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    volume.remove();
  }
});

test('an in-place volume shows no advisory; a deeper volume shows its own, on whole path components', async () => {
  // Two folders of ours side by side; the scan, once told to, reports the first as a
  // mounted F2FS stick.
  const stick = path.join(targets.folder, 'usb');
  const stickProfile = h.DRIVES.f2fsStick(stick);
  const beside = targets.write('usb2/photo.jpg', 1024);
  const inside = targets.write('usb/report.odt', 1024);
  let scanDrive = null;
  const { page, log } = await h.openConsole(run.browser);
  await h.fakeScanDrive(page, () => scanDrive);
  try {
    await h.until(page, () => !document.querySelector('#storage-card').hidden);
    assert.ok(!(await visible(page, '#storage-reach-advisory')));

    await h.queueThroughBrowser(page, [beside]);
    const inPlace = /^✓ .+ \([A-Z0-9]+\): the passes overwrite the files in place\.$/;
    await openConfirmation(page);
    assert.match(await text(page, '#confirm-reach'), inPlace, 'the system volume overwrites in place');
    await page.click('#modal-confirm .modal-footer .xp-button:not(.xp-btn-danger)');

    // A scan that reports the stick: its advisory covers .../usb/..., never .../usb2/...
    scanDrive = stickProfile;
    await h.queueThroughBrowser(page, [inside]);
    await openConfirmation(page);
    const lines = (await text(page, '#confirm-reach')).split('\n');
    assert.match(lines[0], inPlace);
    assert.equal(lines[1], '⚠️ ' + stick + ' (F2FS): ' + stickProfile.reach_advisory);
    assert.match(lines[2], new RegExp('^Then, as the last stage of this job, the free space of ' + stick.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&') + ' \\('));
    await page.click('#modal-confirm .modal-footer .xp-button:not(.xp-btn-danger)');
    await page.uncheck('#queue-body tr:nth-child(2) input');
    await openConfirmation(page);
    assert.match(await text(page, '#confirm-reach'), inPlace, 'only usb2/photo.jpg is selected');
    // The drive panel keeps the system volume's profile.
    assert.ok(!(await visible(page, '#storage-reach-advisory')));
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
  }
});

test('the follow-up default is kept with the other safeguards in the settings store', async () => {
  fs.mkdirSync(run.program.appData, { recursive: true });
  fs.writeFileSync(settingsFile, JSON.stringify({ defaults: { follow_up_wipe: false, verify: true } }));
  const { page, log } = await h.openConsole(run.browser);
  await h.until(page, () => !document.querySelector('#chk-follow-up-wipe').checked);
  await page.click('#advanced-toggle');
  assert.ok(await visible(page, '#follow-up-wipe-note'));

  await page.click('.settings-btn');
  await page.locator('#modal-settings').waitFor({ state: 'visible' });
  await h.until(page, () => document.querySelector('#settings-operator-name').value !== '');
  await page.click('#tab-btn-defaults');
  assert.ok(!(await page.isChecked('#settings-def-follow-up-wipe')));
  assert.equal(await text(page, '#settings-follow-up-wipe-note'),
    'The certificate will record that old copies may remain on such volumes.');
  await page.check('#settings-def-follow-up-wipe');
  assert.ok(!(await visible(page, '#settings-follow-up-wipe-note')));
  await page.click('#btn-save-settings');
  await page.locator('#modal-settings').waitFor({ state: 'hidden' });
  assert.equal(JSON.parse(fs.readFileSync(settingsFile, 'utf8')).defaults.follow_up_wipe, true);
  assert.ok(!(await page.isChecked('#chk-follow-up-wipe')), 'saving leaves the sidebar box alone');

  // A document without the member (the store's default one) means on.
  fs.rmSync(settingsFile);
  log.requests.length = 0;
  await page.reload();
  await h.until(page, () => document.querySelector('#algo-select').options.length === 7);
  // The saved defaults reach the sidebar just before the silent update check goes out.
  await h.waitForRequest(log, (r) => r.path === '/api/check-update');
  assert.ok(await page.isChecked('#chk-follow-up-wipe'));
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('a btrfs volume in the queue, for real: the confirmation names it, the size of the follow-up wipe, and the consequence when it is off', async () => {
  const volume = h.scratchVolume(128, ['mkfs.btrfs', '-q', '-f']);
  const { page, log } = await h.openConsole(run.browser);
  try {
    const target = volume.write('ledger.ods', 4096);
    await h.until(page, () => !document.querySelector('#storage-card').hidden);
    const title = () => page.$eval('#storage-title', (e) => e.textContent);
    assert.equal(await title(), 'System Drive Profile');
    await h.queueThroughBrowser(page, [target]);
    // The card now describes the queued volume, with its advisory.
    assert.equal(await title(), 'Queued Volume Profile');
    assert.equal(await text(page, '#storage-volume'), volume.mountPoint + ' (BTRFS)');
    assert.match(await text(page, '#storage-reach-advisory'), /^⚠️ Copy-on-write file system/);
    await page.click('#advanced-toggle');
    await openConfirmation(page);
    const free = Number(execFileSync('df', ['-B1', '--output=avail', volume.mountPoint]).toString().split('\n')[1]);
    const on = (await text(page, '#confirm-reach')).split('\n');
    assert.equal(on.length, 2, on.join('\n'));
    assert.match(on[0], new RegExp('^⚠️ ' + volume.mountPoint + ' \\(BTRFS\\): Copy-on-write file system'));
    const shown = on[1].match(/the free space of (\S+) \((\d+\.\d\d) MB\) is overwritten once/);
    assert.ok(shown, on[1]);
    assert.equal(shown[1], volume.mountPoint);
    // The figure is the volume's own free space (df's, within what the file system reports).
    assert.ok(Math.abs(Number(shown[2]) * 1048576 - free) < 1048576, shown[2] + " MB against df " + free);
    await page.click('#modal-confirm .modal-footer .xp-button:not(.xp-btn-danger)');
    await page.uncheck('#chk-follow-up-wipe');
    await openConfirmation(page);
    assert.deepEqual((await text(page, '#confirm-reach')).split('\n'), [on[0],
      'Free-space wipe after shredding is off: the certificate will record that old copies may remain on such volumes.']);
    await page.click('#modal-confirm .modal-footer .xp-button:not(.xp-btn-danger)');
    await page.check('#chk-follow-up-wipe');
    assert.ok(fs.existsSync(target), 'nothing was shredded');
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    volume.remove();
  }
});

test('a btrfs job, for real: the follow-up wipe runs as its own last stage with its own bytes, and ends as a line of its own', async () => {
  const volume = h.scratchVolume(320, ['mkfs.btrfs', '-q', '-f']);
  const { page, log } = await h.openConsole(run.browser);
  try {
    const file = volume.write('ledger.ods', 8192);
    volume.write('case/a.txt', 4096);
    volume.write('case/b.txt', 4096);
    await h.queueThroughBrowser(page, [file, path.join(volume.mountPoint, 'case')]);
    // Every change of the running view, as the operator saw it.
    await page.evaluate(() => {
      window.seen = [];
      const note = () => window.seen.push({ stage: document.querySelector('#job-stage').textContent,
        pct: document.querySelector('#progress-pct').textContent,
        width: document.querySelector('#progress-fill').style.width,
        status: document.querySelector('#progress-status').textContent });
      new MutationObserver(note).observe(document.querySelector('#progress-panel'),
        { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await openConfirmation(page);
    assert.match(await text(page, '#modal-confirm .warning-box'),
      /^WARNING: You are about to permanently eradicate 2 queued targets \(16\.00 KB in 3 files\)\.$/);
    await page.fill('#confirm-input', 'SHRED');
    await page.click('#btn-confirm-shred');
    // The fill of a few hundred MB takes well under a second: the volume is frozen once
    // the stage has begun, so the console shows the stage while it is held.
    const deadline = Date.now() + 30000;
    let status = await h.realJson('/api/status');
    while (!(status.stage === 'follow_up_wipe' && status.stage_bytes_done > 0) && Date.now() < deadline) {
      status = await h.realJson('/api/status');
    }
    assert.equal(status.stage, 'follow_up_wipe', 'the status names the stage');
    volume.freeze();
    try {
      await h.until(page, () => document.querySelector('#job-stage').textContent.startsWith('🧹 Last stage'), null, 10000);
      await h.screenshot(page, 'follow-up-stage-running');
    } finally {
      volume.thaw();
    }
    await page.locator('#btn-dismiss').waitFor({ state: 'visible', timeout: 30000 });

    const seen = await page.evaluate(() => window.seen);
    const stage = seen.filter((s) => s.stage.startsWith('🧹 Last stage'));
    assert.ok(stage.length > 0, 'the stage showed while it ran: ' + JSON.stringify(seen.slice(-5)));
    const mount = volume.mountPoint.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
    const running = new RegExp('^🧹 Last stage, the follow-up wipe of the free space of ' + mount +
      ': (\\d+\\.\\d\\d) (KB|MB) of (\\d+\\.\\d\\d) MB written$');
    for (const s of stage) {
      const figures = s.stage.match(running);
      assert.ok(figures, s.stage);
      assert.equal(s.status, s.stage, 'the status line says the stage, not the device');
      // The figure and the bar are the stage's own bytes, and agree with each other.
      const done = Number(figures[1]) * (figures[2] === 'KB' ? 1 / 1024 : 1);
      // (within a point: the figures are rounded to hundredths of a MB)
      assert.ok(Math.abs(parseInt(s.pct, 10) - (done / Number(figures[3])) * 100) <= 1, JSON.stringify(s));
      assert.equal(s.width, s.pct);
    }
    assert.ok(!seen.some((s) => /NVMe|SSD|HDD|USB|Part \d/.test(s.status)), 'no device word or part number');

    // The end view: the counts leave the stage out; the stage has its line.
    assert.equal(await text(page, '#job-outcome'), 'Destroyed: 3 of 3 files and 1 of 1 folder.');
    const line = await text(page, '#job-stage');
    const written = line.match(new RegExp('^🧹 Follow-up wipe of the free space of ' + mount +
      ': (\\d+\\.\\d\\d MB) written, completed\\.$'));
    assert.ok(written, line);
    const certificate = (await h.serverJson('/api/certificate/json')).body;
    assert.equal(certificate.sanitization_status, 'SUCCESS');
    assert.equal(certificate.total_items, 5, 'the record keeps the stage among its items');
    const sheet = (await h.serverText('/api/certificate/html')).replace(/<[^>]+>/g, '').replace(/&bull;/g, '•');
    assert.ok(sheet.includes('🧹 Job stage: follow-up free-space wipe • Volume: ' + volume.mountPoint +
      ' • Written: ' + written[1] + ' • Outcome: ✓ COMPLETED'), 'the page gives the stage its line');
    assert.ok(!sheet.includes('📄 ' + volume.mountPoint + 'directory'), 'the volume is no asset row');
    assert.ok(sheet.includes('Items Sanitized3 files and 1 folder ('));
    await h.screenshot(page, 'follow-up-stage-end');
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    volume.remove();
  }
});
