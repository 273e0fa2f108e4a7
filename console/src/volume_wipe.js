// The whole-volume dialog: pick a mounted volume, type WIPE, start; progress then
// runs in the execution card.

import { $, ids } from './ids.js';
import { API, getJson, postApi, readJsonOrEmpty } from './api.js';
import { hideModal, openModal } from './dialogs.js';
import { showRunningView, startStatusPolling } from './execution.js';
import { escapeHtml } from './format.js';
import { playSound } from './sounds.js';
import { state } from './store.js';

export async function openVolumeWipeModal() {
  playSound('click');
  state.selectedVolume = null;
  state.detectedVolumes = [];
  $(ids.volumeOptions).hidden = true;
  const start = $(ids.btnVolumeStart);
  start.disabled = true;
  start.style.opacity = '0.5';
  $(ids.volumeConfirmInput).value = '';
  const list = $(ids.volumeList);
  list.innerHTML = '<div class="volume-scanning">Scanning storage devices and mounted volumes...</div>';
  openModal(ids.modalVolumeWipe);
  try {
    const reply = await getJson(API.volumes);
    state.detectedVolumes = Array.isArray(reply.volumes) ? reply.volumes : [];
    list.innerHTML = state.detectedVolumes.map((volume, index) =>
      '<button type="button" class="volume-entry" data-volume-index="' + index + '">💽 ' +
      escapeHtml(volume.mount_point) + ' <span class="muted">' + escapeHtml(volume.filesystem || '') + '</span></button>').join('');
  } catch (error) {
    list.innerHTML = '<div class="error-text" style="color:#ef4444">Failed to detect storage devices: ' +
      escapeHtml(error.message) + '</div>';
  }
}

export function selectVolume(index) {
  const volume = state.detectedVolumes[index];
  if (!volume) return;
  playSound('click');
  state.selectedVolume = volume.mount_point;
  for (const entry of $(ids.volumeList).querySelectorAll('.volume-entry')) {
    entry.classList.toggle('active', entry.dataset.volumeIndex === String(index));
  }
  $(ids.volumeOptions).hidden = false;
  onVolumeConfirmInput();
}

export function onVolumeConfirmInput() {
  const ready = Boolean(state.selectedVolume) && $(ids.volumeConfirmInput).value.trim().toUpperCase() === 'WIPE';
  const start = $(ids.btnVolumeStart);
  start.disabled = !ready;
  start.style.opacity = ready ? '1' : '0.5';
}

export async function startVolumeWipe() {
  if ($(ids.btnVolumeStart).disabled) return;
  playSound('click');
  try {
    const response = await postApi(API.wipeVolume, {
      mount_point: state.selectedVolume,
      algorithm: $(ids.volumeAlgorithm).value,
      issue_trim: $(ids.volumeTrim).checked,
    });
    const reply = await readJsonOrEmpty(response);
    if (!response.ok || reply.success === false || reply.error) {
      alert(reply.error || 'Failed to start volume sanitization.');
      return;
    }
    hideModal(ids.modalVolumeWipe);
    showRunningView(true);
    startStatusPolling();
  } catch (error) {
    alert('Failed to start volume sanitization: ' + error.message);
  }
}
