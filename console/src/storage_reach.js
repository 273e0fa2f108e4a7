// Where an overwrite may not reach the old blocks (copy-on-write, data journals, overlays,
// log-structured volumes) the server says so in the profile's reach_advisory; the operator
// sees it in the drive panel and again before typing SHRED. The follow-up free-space wipe
// is the engine's answer to those volumes; turning it off is recorded on the certificate.

import { $, ids } from './ids.js';
import { formatBytes, profileHolding, reachAdvisoryText, volumeLabel } from './format.js';
import { t } from './i18n.js';
import { rememberDriveProfile, state } from './store.js';

// The reported profiles that hold at least one of the paths, each once, in path order.
function profilesFor(paths) {
  const profiles = [...state.reachProfiles.values()];
  const held = [];
  for (const path of paths) {
    const drive = profileHolding(path, profiles);
    if (drive && !held.includes(drive)) held.push(drive);
  }
  return held;
}

export function renderStorageReach(drive) {
  rememberDriveProfile(drive);
  const advisory = reachAdvisoryText(drive);
  const box = $(ids.storageReachAdvisory);
  box.textContent = advisory ? '⚠️ ' + advisory : '';
  box.hidden = !advisory;
}

// Called as the confirmation opens: each volume that holds the selection, with what will
// happen there. Where the passes cannot reach the old blocks, the follow-up wipe of the
// volume's free space is a stage of this job (its size said), or, when turned off, the
// consequence is.
export function renderConfirmReach(selected) {
  const lines = [];
  for (const drive of profilesFor(selected.map((item) => item.path))) {
    const advisory = reachAdvisoryText(drive);
    if (!advisory) {
      lines.push('✓ ' + t('confirm.reach_in_place', '{volume}: the passes overwrite the files in place.',
        { volume: volumeLabel(drive) }));
      continue;
    }
    lines.push('⚠️ ' + volumeLabel(drive) + ': ' + advisory);
    if (drive.overwrite_reach === 'in_place') continue;
    if (followUpWipeChosen()) {
      lines.push(t('confirm.follow_up_stage',
        'Then, as the last stage of this job, the free space of {volume} ({free}) is overwritten once; it takes as long as writing {free}.',
        { volume: drive.mount_point, free: formatBytes(Number(drive.writable_free_bytes ?? drive.free_bytes) || 0) }));
    } else {
      lines.push(t('confirm.follow_up_off',
        'Free-space wipe after shredding is off: the certificate will record that old copies may remain on such volumes.'));
    }
  }
  const box = $(ids.confirmReach);
  box.textContent = lines.join('\n');
  box.hidden = lines.length === 0;
}

export function followUpWipeChosen() {
  return $(ids.chkFollowUpWipe).checked;
}

export function onFollowUpWipeChange() {
  for (const [box, note] of [[ids.chkFollowUpWipe, ids.followUpWipeNote],
    [ids.settingsDefFollowUpWipe, ids.settingsFollowUpWipeNote]]) {
    $(note).hidden = $(box).checked;
  }
}

// The saved default presets the sidebar box at start-up; missing means on.
export function presetFollowUpWipe(defaults) {
  $(ids.chkFollowUpWipe).checked = defaults.follow_up_wipe !== false;
  onFollowUpWipeChange();
}
