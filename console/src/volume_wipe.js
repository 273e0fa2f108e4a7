// The whole-volume dialog: list the mounted volumes (removable first; those the server
// refuses greyed out with its reason), pick one, choose the standard, type WIPE, start;
// progress, cancel and the certificate then run in the execution card like a shred.

import { $, ids } from './ids.js';
import { API, getJson, postApi, readJsonOrEmpty } from './api.js';
import { hideModal, openModal } from './dialogs.js';
import { showRunningView, startStatusPolling } from './execution.js';
import { escapeHtml } from './format.js';
import { t } from './i18n.js';
import { programText } from './program_texts.js';
import { playSound } from './sounds.js';
import { state } from './store.js';

function mediaText(media) {
  if (media === 'usb') return t('volume.media_usb', 'USB / removable');
  if (media === 'ssd') return 'SSD';
  if (media === 'hdd') return t('volume.media_hdd', 'Hard disk');
  return t('volume.media_unknown', 'Unknown media');
}

function setStartEnabled(ready) {
  const start = $(ids.btnVolumeStart);
  start.disabled = !ready;
  start.style.opacity = ready ? '1' : '0.5';
}

// One row: name and mount point, sizes, file system, media; the refusal when it cannot be wiped.
function volumeEntryHtml(volume, index) {
  const selectable = volume.selectable === true;
  const name = volume.label ? escapeHtml(volume.label) + ' <span class="muted">' + escapeHtml(volume.mount_point) + '</span>'
    : escapeHtml(volume.mount_point);
  const facts = [
    escapeHtml(t('volume.total', '{size} total', { size: volume.total_formatted || '' })),
    escapeHtml(t('volume.used', '{size} used', { size: volume.used_formatted || '' })),
    escapeHtml(t('volume.free', '{size} free', { size: volume.free_formatted || '' })),
    escapeHtml(volume.filesystem || ''),
    escapeHtml(mediaText(volume.media)),
  ];
  if (volume.device) facts.push(escapeHtml(volume.device));
  const badge = volume.is_removable ? ' <span class="volume-badge">' + escapeHtml(t('volume.removable', 'Removable')) + '</span>' : '';
  const reason = selectable ? '' : '<div class="volume-reason">⛔ ' + escapeHtml(volume.reason ? programText(volume.reason) : t('volume.cannot', 'Cannot be wiped.')) + '</div>';
  return '<button type="button" class="volume-entry' + (selectable ? '' : ' unavailable') + '" data-volume-index="' + index + '"' +
    (selectable ? '' : ' disabled aria-disabled="true"') + '>' +
    '<div class="volume-name">' + (volume.is_removable ? '🔌 ' : '💽 ') + name + badge + '</div>' +
    '<div class="volume-facts">' + facts.join(' · ') + '</div>' + reason + '</button>';
}

export async function openVolumeWipeModal() {
  playSound('click');
  state.selectedVolume = null;
  state.selectedVolumeId = null;
  state.detectedVolumes = [];
  $(ids.volumeOptions).hidden = true;
  setStartEnabled(false);
  $(ids.volumeConfirmInput).value = '';
  const list = $(ids.volumeList);
  list.innerHTML = '<div class="volume-scanning">' + escapeHtml(t('volume.scanning', 'Scanning storage devices and mounted volumes...')) + '</div>';
  openModal(ids.modalVolumeWipe);
  try {
    const reply = await getJson(API.volumes);
    if (reply && reply.error) throw new Error(reply.error);
    state.detectedVolumes = reply && Array.isArray(reply.volumes) ? reply.volumes : [];
    list.innerHTML = state.detectedVolumes.length === 0
      ? '<div class="volume-scanning volume-empty">' + escapeHtml(t('volume.none', 'No mounted volumes were found.')) + '</div>'
      : state.detectedVolumes.map(volumeEntryHtml).join('');
  } catch (error) {
    list.innerHTML = '<div class="error-text" style="color:#ef4444">' +
      escapeHtml(t('volume.detect_failed', 'Failed to detect storage devices: {message}', { message: error.message })) + '</div>';
  }
}

export function selectVolume(index) {
  const volume = state.detectedVolumes[index];
  if (!volume || volume.selectable !== true) return;
  playSound('click');
  state.selectedVolume = volume.mount_point;
  state.selectedVolumeId = volume.volume_id;
  for (const entry of $(ids.volumeList).querySelectorAll('.volume-entry')) {
    entry.classList.toggle('active', entry.dataset.volumeIndex === String(index));
  }
  $(ids.volumeOptions).hidden = false;
  onVolumeConfirmInput();
}

function isConfirmed() {
  return $(ids.volumeConfirmInput).value.trim() === 'WIPE';
}

export function onVolumeConfirmInput() {
  setStartEnabled(Boolean(state.selectedVolume) && isConfirmed());
}

export async function startVolumeWipe() {
  if ($(ids.btnVolumeStart).disabled || !state.selectedVolume || !isConfirmed()) return;
  playSound('click');
  const body = {
    mount_point: state.selectedVolume,
    volume_id: state.selectedVolumeId,
    algorithm: $(ids.volumeAlgorithm).value,
    issue_trim: $(ids.volumeTrim).checked,
    confirm: $(ids.volumeConfirmInput).value,
  };
  // The dialog stays open on a refusal, so another volume can be chosen.
  try {
    const response = await postApi(API.wipeVolume, body);
    const reply = await readJsonOrEmpty(response);
    if (!response.ok || reply.success === false || reply.error) {
      alert(reply.error ? programText(reply.error) : t('volume.start_failed', 'Failed to start volume sanitization.'));
      return;
    }
  } catch (error) {
    alert(t('volume.start_error', 'Failed to start volume sanitization: {message}', { message: error.message }));
    return;
  }
  hideModal(ids.modalVolumeWipe);
  state.jobKind = 'volume';
  state.jobPaths = [];
  showRunningView(false);
  startStatusPolling();
}
