// The privacy residue cleaner: lists what the server's privacy scan finds.

import { $, ids } from './ids.js';
import { API, postApi, readJson } from './api.js';
import { openModal } from './dialogs.js';
import { escapeHtml } from './format.js';
import { playSound } from './sounds.js';

export function openPrivacyModal() {
  playSound('click');
  $(ids.privacyResults).innerHTML = '';
  openModal(ids.modalPrivacy);
}

export async function runPrivacyScan() {
  playSound('click');
  try {
    const response = await postApi(API.privacyScan, {});
    if (!response.ok) {
      alert('Privacy scan failed.');
      return;
    }
    const reply = await readJson(response);
    const items = Array.isArray(reply.items) ? reply.items : [];
    $(ids.privacyResults).innerHTML =
      '<div class="privacy-summary">' + escapeHtml(String(reply.total_items ?? items.length)) + ' item(s) • ' +
      escapeHtml(reply.total_size_formatted || '0 B') + '</div>' +
      items.map((item) => '<div class="mono path-text">' + escapeHtml(item.path || item.name) + '</div>').join('');
  } catch (error) {
    alert('Privacy scan error: ' + error.message);
  }
}
