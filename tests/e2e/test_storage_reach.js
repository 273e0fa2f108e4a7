// What the operator learns before SHRED about volumes where an overwrite may not reach the
// old blocks: the profile's reach advisory in the drive panel and in the confirmation, and
// the follow-up free-space wipe option with its consequence, stored with the settings.
// Info and scan replies are faked in the shape of the server's storage profile.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after, beforeEach } = require('node:test');
const h = require('./harness');

const run = h.useProgramAndBrowser({ before, after });
const { text } = h;
const visible = (page, selector) => page.locator(selector).isVisible();

const COW_ADVICE = 'BTRFS keeps old copies of rewritten blocks (copy-on-write): an overwrite in place may leave them on the volume.';
const USB_ADVICE = 'F2FS writes new data to fresh segments: the old blocks stay until the volume reuses them.';

function inPlace(overrides = {}) {
  return h.driveProfile(Object.assign({ overwrite_reach: 'in_place', reach_advisory: null }, overrides));
}

// A scan reply whose profile is `drive`, for any paths.
function scanWith(drive) {
  return (request) => {
    const items = JSON.parse(request.postData()).paths.map((p) => h.pathItem(p, 1024));
    return { drive, items, total_items: items.length, total_size_bytes: 1024 * items.length,
      total_size_formatted: h.formatSize(1024 * items.length) };
  };
}

function shredFake(bodies) {
  return (request) => {
    bodies.push(JSON.parse(request.postData()));
    return { status: 'started' };
  };
}

async function openConfirmation(page) {
  await page.click('#btn-execute');
  await page.locator('#modal-confirm').waitFor({ state: 'visible' });
}

// Confirms and returns the body of the shred request this sent.
async function shred(page, bodies) {
  const before = bodies.length;
  await page.fill('#confirm-input', 'SHRED');
  await page.click('#btn-confirm-shred');
  for (let i = 0; i < 200 && bodies.length === before; i += 1) await h.sleep(25);
  assert.equal(bodies.length, before + 1, 'one shred request');
  return bodies[before];
}

let settingsFile;
beforeEach(() => {
  settingsFile = path.join(run.program.appData, 'settings.json');
  fs.rmSync(settingsFile, { force: true });
});

test('a copy-on-write system volume: advisory in the panel and before SHRED, follow-up wipe sent', async () => {
  const system = h.driveProfile({ filesystem: 'BTRFS', overwrite_reach: 'copy_on_write', reach_advisory: COW_ADVICE });
  const bodies = [];
  const { page, log } = await h.openConsole(run.browser, {
    fakes: { '/api/info': h.infoReply(system), '/api/scan': scanWith(system), '/api/shred': shredFake(bodies),
      '/api/status': h.statusReply({}) },
  });
  await h.until(page, () => !document.querySelector('#storage-card').hidden);
  assert.equal(await text(page, '#storage-reach-advisory'), '⚠️ ' + COW_ADVICE);

  // The option is on by default and says nothing until it is turned off.
  await page.click('#advanced-toggle');
  assert.ok(await page.isChecked('#chk-follow-up-wipe'));
  assert.equal(await text(page, 'label:has(#chk-follow-up-wipe)'),
    'Wipe free space after shredding on copy-on-write and journalled volumes');
  assert.ok(!(await visible(page, '#follow-up-wipe-note')));

  await h.queueThroughBrowser(page, ['/home/ann/tax-2025.pdf']);
  await openConfirmation(page);
  assert.equal(await text(page, '#confirm-reach'), '⚠️ / (BTRFS): ' + COW_ADVICE);
  await h.screenshot(page, 'confirm-reach-light');
  const body = await shred(page, bodies);
  assert.equal(body.follow_up_wipe, true);

  // Off: the consequence beside the box, and again in the confirmation; the request says false.
  await page.reload();
  await h.until(page, () => !document.querySelector('#storage-card').hidden);
  await page.click('#advanced-toggle');
  await page.uncheck('#chk-follow-up-wipe');
  assert.equal(await text(page, '#follow-up-wipe-note'),
    'The certificate will record that old copies may remain on such volumes.');
  await h.queueThroughBrowser(page, ['/home/ann/tax-2025.pdf']);
  await openConfirmation(page);
  assert.equal(await text(page, '#confirm-reach'), '⚠️ / (BTRFS): ' + COW_ADVICE + '\n' +
    'Free-space wipe after shredding is off: the certificate will record that old copies may remain on such volumes.');
  assert.equal((await shred(page, bodies)).follow_up_wipe, false);
  await page.check('#chk-follow-up-wipe');
  assert.ok(!(await visible(page, '#follow-up-wipe-note')));
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('an in-place volume shows no advisory; a deeper volume shows its own, on whole path components', async () => {
  const usb = inPlace({ mount_point: '/mnt/usb', filesystem: 'F2FS', overwrite_reach: 'log_structured',
    reach_advisory: USB_ADVICE, is_removable: true });
  let scanDrive = inPlace();
  const { page, log } = await h.openConsole(run.browser, {
    fakes: { '/api/info': h.infoReply(inPlace()), '/api/scan': (request) => scanWith(scanDrive)(request) },
  });
  await h.until(page, () => !document.querySelector('#storage-card').hidden);
  assert.ok(!(await visible(page, '#storage-reach-advisory')));

  await h.queueThroughBrowser(page, ['/mnt/usb2/photo.jpg']);
  await openConfirmation(page);
  assert.ok(!(await visible(page, '#confirm-reach')), 'the system volume overwrites in place');
  await page.click('#modal-confirm .modal-footer .xp-button:not(.xp-btn-danger)');

  // A scan that reports the USB stick: its advisory covers /mnt/usb/..., never /mnt/usb2/...
  scanDrive = usb;
  await h.queueThroughBrowser(page, ['/mnt/usb/report.odt']);
  await openConfirmation(page);
  assert.equal(await text(page, '#confirm-reach'), '⚠️ /mnt/usb (F2FS): ' + USB_ADVICE);
  await page.click('#modal-confirm .modal-footer .xp-button:not(.xp-btn-danger)');
  await page.uncheck('#queue-body tr:nth-child(2) input');
  await openConfirmation(page);
  assert.ok(!(await visible(page, '#confirm-reach')), 'only /mnt/usb2/photo.jpg is selected');
  // The drive panel keeps the system volume's profile.
  assert.ok(!(await visible(page, '#storage-reach-advisory')));
  assert.deepEqual(log.errors, []);
  await page.close();
});

test('the follow-up default is kept with the other safeguards in the settings store', async () => {
  fs.mkdirSync(run.program.appData, { recursive: true });
  fs.writeFileSync(settingsFile, JSON.stringify({ defaults: { follow_up_wipe: false, verify: true } }));
  const { page, log } = await h.openConsole(run.browser, { fakes: { '/api/info': h.infoReply(inPlace()) } });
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
