// The system drive as the server reported it: the status bar's media cell and the SSD
// tip; the profile card describes the volume that holds the queue (the system drive's
// when the queue is empty), hidden when there is no profile.

import { $, ids, setText } from './ids.js';
import { formatBytes, isSolidState, mediaLabel, profileHolding } from './format.js';
import { t } from './i18n.js';
import { renderStorageReach } from './storage_reach.js';
import { state } from './store.js';

// The profiles that hold the queued items, each once, in queue order.
function queuedDrives() {
  const profiles = [...state.reachProfiles.values()];
  const held = [];
  for (const item of state.queue) {
    const drive = profileHolding(item.path, profiles);
    if (drive && !held.includes(drive)) held.push(drive);
  }
  return held;
}

export function renderDriveBanner() {
  const system = state.driveInfo || {};
  const label = mediaLabel(system);
  setText(ids.sbMediaLabel, label);
  $(ids.sbMedia).title = label + ' (' + (system.filesystem || 'ext4') + ') on ' + (system.mount_point || '/');
  $(ids.smartTip).hidden = !isSolidState(system);
  setText(ids.smartTipDrive, system.is_nvme ? 'NVMe SSD' : 'SSD');
  const queued = queuedDrives();
  const drive = queued[0] || system;
  renderCardTitle(queued.length);
  renderStorageCard(drive, mediaLabel(drive));
  renderStorageReach(drive);
}

// The key goes with the text, so a change of language keeps what the card describes.
function renderCardTitle(queuedVolumes) {
  const title = $(ids.storageTitle);
  const others = { n: queuedVolumes - 1 };
  if (queuedVolumes === 0) {
    title.dataset.i18n = 'storage.title';
    title.textContent = t('storage.title', 'System Drive Profile');
  } else if (queuedVolumes === 1) {
    title.dataset.i18n = 'storage.title_queued';
    title.textContent = t('storage.title_queued', 'Queued Volume Profile');
  } else {
    delete title.dataset.i18n;
    title.textContent = t('storage.title_queued_more', 'Queued Volume Profile (and {n} more)', others);
  }
}

function renderStorageCard(drive, label) {
  const known = typeof drive.mount_point === 'string' && drive.mount_point !== '';
  $(ids.storageCard).hidden = !known;
  if (!known) return;
  const total = Number(drive.total_bytes) || 0;
  const free = Math.min(Number(drive.free_bytes) || 0, total);
  setText(ids.storageVolume, drive.mount_point + (drive.filesystem ? ' (' + drive.filesystem + ')' : ''));
  setText(ids.storageMedia, label + (drive.is_cloud_synced && drive.cloud_provider ? ' • ' + drive.cloud_provider : ''));
  setText(ids.storageCapacity, t('storage.free_of', '{free} free of {total}', { free: formatBytes(free), total: formatBytes(total) }));
  setText(ids.storageRecommended, drive.recommended_standard || 'N/A');
  $(ids.storageMeterFill).style.width = (total > 0 ? Math.round(((total - free) / total) * 100) : 0) + '%';
}
