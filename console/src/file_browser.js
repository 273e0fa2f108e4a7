// The built-in browser. Where the desktop dialog is unavailable (no desktop session, a
// remote browser) the operator picks targets here: one folder at a time, read only, from
// the server's listing. Protected entries can be opened but never queued.

import { $, ids, setText } from './ids.js';
import { API, getApiWithToken, readJson } from './api.js';
import { openModal, hideModal } from './dialogs.js';
import { escapeHtml, parentPath, samePath } from './format.js';
import { t } from './i18n.js';
import { programText } from './program_texts.js';
import { addPathToQueue } from './queue.js';
import { playSound } from './sounds.js';
import { state } from './store.js';

export function openBrowserModal(reason) {
  const note = $(ids.browserReason);
  note.textContent = reason ? '⚠️ ' + programText(reason) + ' ' + t('browser.fallback', 'Pick targets in this built-in browser instead.') : '';
  note.hidden = !reason;
  setText(ids.browserFeedback, '');
  // The last listing may be of another language or stale: it goes until the new one comes.
  $(ids.browserList).innerHTML = '';
  openModal(ids.modalBrowser);
  loadDirectory(state.currentBrowserPath);
}

async function loadDirectory(path) {
  const errorLine = $(ids.browserError);
  try {
    const endpoint = API.browseDirectory + '?path=' + encodeURIComponent(path || '');
    const reply = await readJson(await getApiWithToken(endpoint));
    if (!reply.success) {
      errorLine.textContent = '⚠️ ' + (reply.error ? programText(reply.error) : t('browser.cannot_list', 'This folder cannot be listed.'));
      errorLine.hidden = false;
      return;
    }
    errorLine.hidden = true;
    state.currentBrowserPath = reply.current_path || '';
    state.browserParentPath = reply.parent_path || parentPath(state.currentBrowserPath);
    state.browserEntries = Array.isArray(reply.entries) ? reply.entries : [];
    $(ids.browserPath).value = state.currentBrowserPath;
    const refusal = $(ids.browserRefusal);
    refusal.textContent = reply.refusal
      ? '🔒 ' + t('browser.folder_refused', 'This folder cannot be queued: {reason}', { reason: programText(reply.refusal) }) : '';
    refusal.hidden = !reply.refusal;
    $(ids.btnBrowserAddFolder).disabled = Boolean(reply.refusal);
    renderBrowserEntries(Boolean(reply.truncated));
  } catch (error) {
    console.error('Browse failed:', error);
    errorLine.textContent = '⚠️ ' + t('browser.failed', 'Browse failed: {message}', { message: error.message });
    errorLine.hidden = false;
  }
}

function browserEntryRow(entry, index) {
  const isFolder = entry.type === 'directory';
  const queued = state.queue.some((item) => samePath(item.path, entry.path));
  const name = '<span class="browser-name' + (isFolder ? ' is-folder" data-browser-open="' + index + '"' : '"') +
    ' title="' + escapeHtml(entry.path) + '">' + (isFolder ? '📁 ' : '📄 ') + escapeHtml(entry.name) + '</span>';
  const size = '<span class="browser-size">' + (isFolder ? '' : escapeHtml(entry.size_formatted || '0 B')) + '</span>';
  const action = entry.refusal
    ? '<span class="browser-protected">🔒 ' + escapeHtml(programText(entry.refusal)) + '</span>'
    : '<button type="button" class="btn btn-secondary btn-small" data-browser-add="' + index + '"' +
      (queued ? ' disabled>' + escapeHtml(t('browser.queued_mark', '✓ Queued')) : '>' + escapeHtml(t('browser.queue', '➕ Queue'))) + '</button>';
  return '<li class="browser-entry' + (entry.refusal ? ' protected' : '') + '">' + name + size + action + '</li>';
}

function renderBrowserEntries(truncated) {
  const list = $(ids.browserList);
  if (state.browserEntries.length === 0) {
    list.innerHTML = '<li class="browser-empty">This folder is empty.</li>';
    return;
  }
  list.innerHTML = state.browserEntries.map(browserEntryRow).join('') +
    (truncated ? '<li class="browser-empty">Only the first 10,000 entries are listed.</li>' : '');
}

export function browserOpenEntry(index) {
  const entry = state.browserEntries[index];
  if (!entry) return;
  playSound('click');
  loadDirectory(entry.path);
}

export async function browserQueueEntry(index) {
  const entry = state.browserEntries[index];
  if (!entry || entry.refusal) return;
  playSound('click');
  const added = await addPathToQueue(entry.path);
  setText(ids.browserFeedback, added > 0 ? t('browser.queued', 'Queued: {name}', { name: entry.name })
    : t('browser.already_queued', 'Already queued: {name}', { name: entry.name }));
  renderBrowserEntries(false);
}

export function browserUp() {
  playSound('click');
  loadDirectory(state.browserParentPath || parentPath(state.currentBrowserPath));
}

export async function browserAddCurrentFolder() {
  if (!state.currentBrowserPath || $(ids.btnBrowserAddFolder).disabled) return;
  playSound('click');
  hideModal(ids.modalBrowser);
  await addPathToQueue(state.currentBrowserPath);
}
