// The whole-volume wipe as an operator drives it: a small ext4 image loop-mounted by
// this test, the volume picked in the dialog, WIPE typed, the job watched to its end.
// Then the files must be gone, the volume still mounted with its file system, the
// marker text absent from the raw image (unmounted), and the certificate must name
// the volume. Needs root and loop devices; says so and skips otherwise.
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
const MARKER = 'VORN-VOLUME-MARKER-7f3a9c';
const LABEL = 'VORNSTICK';

function sh(program, ...args) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// Why this machine cannot run the test, or null.
function whyNot() {
  if (process.getuid() !== 0) return 'skipped: needs root to loop-mount an image';
  try {
    sh('losetup', '-f');
  } catch (error) {
    return 'skipped: no free loop device (' + String(error.stderr || error.message).trim() + ')';
  }
  return null;
}

// Occurrences of the marker in the raw image, counted by Python (no tool of ours).
function markerCount(image, needle = MARKER) {
  return Number(sh('python3', '-c',
    'import sys; print(open(sys.argv[1], "rb").read().count(sys.argv[2].encode()))', image, needle).trim());
}

test('a loop-mounted volume is wiped through the dialog and certified', async (t) => {
  const reason = whyNot();
  if (reason) {
    t.skip(reason);
    return;
  }
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-e2e-volume-'));
  const image = path.join(folder, 'stick.img');
  const mountPoint = path.join(folder, 'mnt');
  let mounted = false;
  const { page, log } = await h.openConsole(run.browser);
  try {
    fs.writeFileSync(image, Buffer.alloc(0));
    fs.truncateSync(image, 32 << 20);
    sh('mkfs.ext4', '-q', '-F', '-L', LABEL, image);
    fs.mkdirSync(mountPoint);
    sh('mount', '-o', 'loop', image, mountPoint);
    mounted = true;
    // Files (the marker in each), a nested folder, a link out of the volume, and one
    // marker file deleted first, so only the free space holds its copy.
    const block = (n) => Buffer.from((MARKER + ' line ' + n + '\n').repeat(4000));
    fs.mkdirSync(path.join(mountPoint, 'reports', 'q3'), { recursive: true });
    fs.writeFileSync(path.join(mountPoint, 'ledger.txt'), block(1));
    fs.writeFileSync(path.join(mountPoint, 'reports', 'q3', 'summary.txt'), block(2));
    fs.writeFileSync(path.join(mountPoint, 'lost+found', 'orphan'), block(3));
    fs.symlinkSync('/etc/hostname', path.join(mountPoint, 'host-link'));
    fs.writeFileSync(path.join(mountPoint, 'deleted.txt'), block(4));
    sh('sync');
    fs.unlinkSync(path.join(mountPoint, 'deleted.txt'));
    sh('sync');
    assert.ok(markerCount(image, MARKER + ' line 4') > 0, 'the deleted copy is on the raw image before the wipe');
    const hostname = fs.readFileSync('/etc/hostname');
    const [totalBytes, freeBytes] = sh('python3', '-c',
      'import os, sys; s = os.statvfs(sys.argv[1]); print(s.f_blocks * s.f_frsize, s.f_bfree * s.f_frsize)', mountPoint)
      .trim().split(' ').map(Number);

    await page.click('[data-action="openVolumeWipeModal"]');
    const entry = page.locator('#volume-list .volume-entry', { hasText: mountPoint });
    await entry.waitFor({ timeout: 10000 });
    const entryText = await entry.innerText();
    assert.match(entryText, new RegExp(LABEL));
    assert.match(entryText, /EXT4/);
    assert.ok(await entry.isEnabled(), 'the test volume can be chosen');
    // Anything the server refuses is greyed out with its reason and cannot be picked.
    for (const refused of await page.locator('#volume-list .volume-entry.unavailable').all()) {
      assert.ok(await refused.isDisabled());
      assert.ok((await refused.locator('.volume-reason').innerText()).length > 3);
    }
    // The system volume, wherever / is a listed volume (in a container it may not be).
    // Found by the mount point it shows: other tests mount and unmount volumes meanwhile,
    // so a second listing may come in another order.
    const shown = await page.evaluate(() => [...document.querySelectorAll('#volume-list .volume-entry')].map((entry) => {
      const name = entry.querySelector('.volume-name');
      const muted = name.querySelector('.muted');
      const mount = muted ? muted.textContent : name.textContent.replace(/^\S+\s/, '');
      const reason = entry.querySelector('.volume-reason');
      return { mount: mount.trim(), disabled: entry.disabled, reason: reason ? reason.textContent : '' };
    }));
    const system = shown.filter((entry) => entry.mount === '/');
    if (system.length > 0) {
      assert.equal(system.length, 1, JSON.stringify(shown));
      assert.ok(system[0].disabled, 'the system volume cannot be chosen');
      assert.match(system[0].reason, /operating system/);
    }
    await h.screenshot(page, 'volume-list');
    await entry.click();
    await page.locator('#volume-options').waitFor({ state: 'visible' });
    assert.ok(await page.isDisabled('#btn-volume-start'), 'no start before WIPE is typed');
    await page.selectOption('#volume-algorithm', 'dod_3pass');
    await page.fill('#volume-confirm-input', 'wip');
    assert.ok(await page.isDisabled('#btn-volume-start'));
    // One rule for both confirmation words: exact, as SHRED is.
    await page.fill('#volume-confirm-input', ' wipe ');
    assert.ok(await page.isDisabled('#btn-volume-start'));
    await page.fill('#volume-confirm-input', ' WIPE ');
    assert.ok(await page.isEnabled('#btn-volume-start'));
    await page.click('#btn-volume-start');
    await page.locator('#btn-view-cert').waitFor({ state: 'visible', timeout: 60000 });
    console.log('# volume job: ' + await text(page, '#progress-time'));
    const start = log.requests.find((r) => r.path === '/api/wipe-volume');
    const listed = await page.evaluate(async () => (await (await fetch('/api/volumes')).json()).volumes);
    const chosen = listed.find((volume) => volume.mount_point === mountPoint);
    assert.match(chosen.volume_id, /^7:\d+#\d+#\d+$/, 'a loop device, its file system and the mount');
    assert.deepEqual(JSON.parse(start.body),
      { mount_point: mountPoint, volume_id: chosen.volume_id, algorithm: 'dod_3pass', issue_trim: true, confirm: ' WIPE ' });

    // Every file and folder gone; the mount point and lost+found stay, the volume mounted as ext4.
    assert.deepEqual(fs.readdirSync(mountPoint).sort(), ['lost+found']);
    assert.deepEqual(fs.readdirSync(path.join(mountPoint, 'lost+found')), []);
    assert.match(sh('findmnt', '-n', '-o', 'FSTYPE', mountPoint).trim(), /^ext4$/);
    assert.deepEqual(fs.readFileSync('/etc/hostname'), hostname, 'the link was removed, not followed');

    const certificate = (await h.serverJson('/api/certificate/json')).body;
    assert.equal(certificate.volume.mount_point, mountPoint);
    assert.equal(certificate.volume.label, LABEL);
    assert.equal(certificate.volume.filesystem, 'EXT4');
    assert.match(certificate.volume.device, /^\/dev\/loop\d+$/);
    assert.equal(certificate.volume.total_bytes, totalBytes);
    assert.equal(certificate.volume.items_failed, 0);
    assert.equal(certificate.volume.items_shredded, certificate.successful_items);
    assert.equal(certificate.volume.free_space_outcome, 'complete');
    // Every block free before the wipe, less the few the fill's own files take for their extents.
    assert.ok(certificate.volume.free_space_bytes_filled >= freeBytes - (1 << 20),
      certificate.volume.free_space_bytes_filled + ' of ' + freeBytes);
    // TRIM through the volume's root: the file system says how much it discarded (none
    // when its groups count as trimmed already, as ext4 keeps them until unmounted).
    const trimmed = certificate.volume.trim_outcome.match(/^done: (.+): .+ \((\d+) bytes\) trimmed$/);
    assert.ok(trimmed, certificate.volume.trim_outcome);
    assert.equal(trimmed[1], mountPoint);
    assert.equal(certificate.sanitization_status, 'SUCCESS');
    assert.ok(certificate.items.some((item) => item.path.endsWith('/lost+found/orphan')));

    await page.click('#btn-view-cert');
    const frame = page.frameLocator('#cert-frame').locator('body');
    await frame.filter({ hasText: 'Sanitized Volume' }).waitFor({ timeout: 10000 });
    const frameText = await frame.innerText();
    assert.ok(frameText.includes(LABEL) && frameText.includes(mountPoint));
    await h.screenshot(page, 'volume-certificate');
    await page.click('#modal-cert-viewer .modal-close');
    assert.deepEqual(log.errors, []);

    sh('umount', mountPoint);
    mounted = false;
    assert.equal(markerCount(image), 0, 'the marker is gone from the raw image, free space included');
    assert.match(sh('blkid', '-o', 'value', '-s', 'TYPE', image).trim(), /^ext4$/);
  } finally {
    await page.close();
    if (mounted) execFileSync('umount', ['-l', mountPoint], { stdio: 'ignore' });
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
