// The free-space dialog: overwrite the system drive's unallocated space, then poll
// like a shred job (without a certificate).

import { ids, setText } from './ids.js';
import { API, postApi, readJsonOrEmpty } from './api.js';
import { hideModal, openModal } from './dialogs.js';
import { restoreIdleUI, showRunningView, startStatusPolling } from './execution.js';
import { t } from './i18n.js';
import { programText } from './program_texts.js';
import { playSound } from './sounds.js';
import { state } from './store.js';

export function openFreeSpaceModal() {
  playSound('click');
  const drive = state.driveInfo || {};
  setText(ids.freespaceTarget, (drive.mount_point || '/') + (drive.filesystem ? ' (' + drive.filesystem + ')' : ''));
  openModal(ids.modalFreespace);
}

export async function startFreeSpaceWipe() {
  hideModal(ids.modalFreespace);
  playSound('click');
  state.jobKind = 'freespace';
  state.jobPaths = [];
  showRunningView(true);
  try {
    const drive = state.driveInfo || {};
    const response = await postApi(API.wipeFreeSpace, { mount_point: drive.mount_point || '' });
    if (!response.ok) {
      const reply = await readJsonOrEmpty(response);
      restoreIdleUI();
      alert(reply.error ? programText(reply.error) : t('freespace.start_failed', 'Failed to start free space wipe.'));
      return;
    }
    startStatusPolling();
  } catch (error) {
    restoreIdleUI();
    alert(t('freespace.start_error', 'Failed to initiate free space wipe: {message}', { message: error.message }));
  }
}
