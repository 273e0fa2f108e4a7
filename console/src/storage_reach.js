// Where an overwrite may not reach the old blocks (copy-on-write, data journals, overlays,
// log-structured volumes) the server says so in the profile's reach_advisory; the operator
// sees it in the drive panel and again before typing SHRED. The follow-up free-space wipe
// is the engine's answer to those volumes; turning it off is recorded on the certificate.

import { $, ids } from './ids.js';
import { profileHolding, reachAdvisoryText, volumeLabel } from './format.js';
import { rememberDriveProfile, state } from './store.js';

// The reported profiles that hold at least one of the paths and carry an advisory.
function advisedProfilesFor(paths) {
  const profiles = [...state.reachProfiles.values()];
  const advised = [];
  for (const path of paths) {
    const drive = profileHolding(path, profiles);
    if (drive && reachAdvisoryText(drive) && !advised.includes(drive)) advised.push(drive);
  }
  return advised;
}

export function renderStorageReach(drive) {
  rememberDriveProfile(drive);
  const advisory = reachAdvisoryText(drive);
  const box = $(ids.storageReachAdvisory);
  box.textContent = advisory ? '⚠️ ' + advisory : '';
  box.hidden = !advisory;
}

// Called as the confirmation opens: the advisories of the volumes that hold the selection.
export function renderConfirmReach(selected) {
  const advised = advisedProfilesFor(selected.map((item) => item.path));
  const lines = advised.map((drive) => '⚠️ ' + volumeLabel(drive) + ': ' + reachAdvisoryText(drive));
  const needsFollowUp = advised.some((drive) => drive.overwrite_reach !== 'in_place');
  if (lines.length > 0 && needsFollowUp && !followUpWipeChosen()) {
    lines.push('Free-space wipe after shredding is off: the certificate will record that old copies may remain on such volumes.');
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
