// The system drive as the server reported it: the status bar's media cell, the SSD tip
// and the "System Drive Profile" card (hidden when there is no profile).

import { $, ids, setText } from './ids.js';
import { formatBytes, isSolidState, mediaLabel } from './format.js';
import { t } from './i18n.js';
import { renderStorageReach } from './storage_reach.js';
import { state } from './store.js';

export function renderDriveBanner() {
  const drive = state.driveInfo || {};
  const label = mediaLabel(drive);
  setText(ids.sbMediaLabel, label);
  $(ids.sbMedia).title = label + ' (' + (drive.filesystem || 'ext4') + ') on ' + (drive.mount_point || '/');
  $(ids.smartTip).hidden = !isSolidState(drive);
  setText(ids.smartTipDrive, drive.is_nvme ? 'NVMe SSD' : 'SSD');
  renderStorageCard(drive, label);
  renderStorageReach(drive);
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
