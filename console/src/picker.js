// Adding targets: the desktop file dialog through the server, and drops on the page.
// Where the dialog gives nothing, the built-in browser takes over (file_browser.js).

import { $, ids } from './ids.js';
import { API, postApi, readJson } from './api.js';
import { openBrowserModal } from './file_browser.js';
import { t } from './i18n.js';
import { appendQueueItems, updateQueueTable } from './queue.js';
import { playSound } from './sounds.js';
import { state } from './store.js';

export async function openFilePicker(mode) {
  if (state.nativeDialogOpen) return;
  state.nativeDialogOpen = true;
  playSound('click');
  const label = $(mode === 'folder' ? ids.btnAddFolders : ids.btnAddFiles).querySelector('.pill-label');
  const original = mode === 'folder' ? t('drop.add_folders', 'Add Folder(s)...') : t('drop.add_files', 'Add File(s)...');
  label.textContent = t('drop.opening', 'Opening...');
  let useFallback = true;
  let reason = 'The desktop file dialog returned nothing.';
  try {
    const reply = await readJson(await postApi(API.openSystemDialog, { type: mode }));
    if (reply && reply.success) {
      if (reply.cancelled) {
        useFallback = false;
      } else if (Array.isArray(reply.items) && reply.items.length > 0) {
        appendQueueItems(reply.items);
        updateQueueTable();
        playSound('click');
        useFallback = false;
      }
    } else if (reply && reply.error) {
      reason = String(reply.error);
    }
  } catch (error) {
    console.error('System file dialog failed, falling back to built-in browser:', error);
    reason = 'The desktop file dialog could not be reached (' + error.message + ').';
  } finally {
    state.nativeDialogOpen = false;
    label.textContent = original;
  }
  if (useFallback) openBrowserModal(reason);
}

// The whole page swallows drags, so a dropped file never replaces the console.
export function setupDragAndDrop() {
  const card = $(ids.dropCard);
  const stop = (event) => {
    event.preventDefault();
    event.stopPropagation();
  };
  for (const type of ['dragenter', 'dragover']) {
    document.addEventListener(type, (event) => {
      stop(event);
      card.classList.add('dragover');
    });
  }
  document.addEventListener('dragleave', (event) => {
    stop(event);
    if (!event.relatedTarget) card.classList.remove('dragover');
  });
  document.addEventListener('drop', handleDrop);
}

// The dropped items themselves are not read: the operator picks the targets in the dialog.
function handleDrop(event) {
  event.preventDefault();
  event.stopPropagation();
  $(ids.dropCard).classList.remove('dragover');
  playSound('click');
  openFilePicker('file');
}
