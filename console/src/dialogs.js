// The modal-dialog mechanism shared by every dialog, the help dialog and the status
// bar's status cell. Only the certificate viewer closes itself (cert_viewer.js).

import { $, ids, setText } from './ids.js';
import { playSound } from './sounds.js';

export function openModal(id) {
  $(id).style.display = 'flex';
}

export function closeModal(id) {
  playSound('click');
  $(id).style.display = 'none';
}

// Closes without the click sound: the dialog's own action already made one.
export function hideModal(id) {
  $(id).style.display = 'none';
}

export function openHelpModal() {
  playSound('click');
  openModal(ids.modalHelp);
}

export function setStatusBarText(text) {
  setText(ids.sbStatus, text);
}
