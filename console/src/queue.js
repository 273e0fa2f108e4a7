// The target queue ledger: items in the order added (a path is queued once), their
// selection, the counts in the status bar and the execution card's summary.

import { $, ids, setText } from './ids.js';
import { API, postApi, readJson } from './api.js';
import { escapeHtml, formatBytes, itemSizeText, totalBytes } from './format.js';
import { t, tn } from './i18n.js';
import { programText } from './program_texts.js';
import { renderDriveBanner } from './drive_profile.js';
import { playSound } from './sounds.js';
import { rememberDriveProfile, state } from './store.js';

// Returns how many items joined the queue.
export function appendQueueItems(items) {
  let added = 0;
  for (const item of items || []) {
    if (!item || typeof item.path !== 'string') continue;
    if (state.queue.some((queued) => queued.path === item.path)) continue;
    state.queue.push(Object.assign({}, item, { statusKey: 'ready', status: 'Ready', selected: true }));
    added += 1;
  }
  return added;
}

// Asks the server to describe the path, then queues it. Returns how many items joined.
export async function addPathToQueue(path) {
  return addPathsToQueue([path]);
}

// The same for several paths in one request (the privacy cleaner's ticked items, each
// with the pin its scan gave it).
export async function addPathsToQueue(paths, pins = []) {
  try {
    const reply = await readJson(await postApi(API.scan, { paths }));
    // The volumes that hold the items, then the system drive's (which may be one of them).
    for (const volume of Array.isArray(reply.volumes) ? reply.volumes : []) rememberDriveProfile(volume);
    rememberDriveProfile(reply.drive);
    const items = (reply.items || []).map((item) => {
      const pin = pins.find((candidate) => item && candidate.path === item.path);
      return pin ? Object.assign({}, item, { pin }) : item;
    });
    const added = appendQueueItems(items);
    updateQueueTable();
    return added;
  } catch (error) {
    console.error('Scan failed:', error);
    return 0;
  }
}

function emptyQueueRow() {
  return '<tr class="empty-row"><td colspan="5"><div class="empty-title">' +
    escapeHtml(t('queue.empty_now', 'No files or folders in the shred queue.')) + '</div>' +
    '<div class="empty-text">' + t('queue.empty_hint_html', 'Use <b>Add File(s)</b>, <b>Add Folder(s)</b> or drag files here.') +
    '</div></td></tr>';
}

// A failed target's cause is read in full under its path; the status column keeps a
// short word, so a long error is never squeezed into the pill. The program's own
// text is kept on the item, so a change of language shows it again in the new one.
function errorBlock(item) {
  if (item.statusKey !== 'failed' || !item.status) return '';
  return '<div class="item-error-block" role="note">✗ ' + escapeHtml(programText(item.status)) + '</div>';
}

function statusText(item) {
  if (item.statusKey === 'failed') return t('queue.status_failed', '✗ Not destroyed');
  return item.statusKey === 'ready' || !item.status ? t('queue.status_ready', 'Ready') : item.status;
}

export function updateQueueTable() {
  const body = $(ids.queueBody);
  if (state.queue.length === 0) {
    body.innerHTML = emptyQueueRow();
  } else {
    body.innerHTML = state.queue.map((item, index) =>
      '<tr class="' + (item.selected ? 'selected' : '') + '">' +
      '<td class="col-check"><input type="checkbox" data-index="' + index + '"' + (item.selected ? ' checked' : '') + '></td>' +
      '<td class="col-name"><strong>' + escapeHtml(item.name) + '</strong></td>' +
      '<td class="col-path"><span class="path-text" title="' + escapeHtml(item.path) + '">' + escapeHtml(item.path) + '</span>' +
      errorBlock(item) + '</td>' +
      '<td class="col-size">' + escapeHtml(itemSizeText(item)) + '</td>' +
      '<td class="col-status"><span class="status-' + escapeHtml(item.statusKey || 'ready') + '">' +
      escapeHtml(statusText(item)) + '</span></td></tr>').join('');
  }
  if (!state.isShredding) {
    $(ids.execIdle).hidden = false;
    if (state.queue.length > 0) $(ids.progressPanel).hidden = true;
  }
  updateStatusBar();
  renderDriveBanner();
}

// After a change of language: the table's texts again, unless the queue has not changed
// since the page loaded (its markup, counts included, is translated as it stands).
export function refreshQueueTexts() {
  if (state.queue.length > 0 || !$(ids.queueBody).querySelector('[data-i18n]')) updateQueueTable();
}

export function selectedItems() {
  return state.queue.filter((item) => item.selected);
}

function updateStatusBar() {
  const selected = selectedItems();
  setText(ids.sbCount, t('queue.sb_targets', 'Targets: {n}', { n: state.queue.length }));
  setText(ids.sbSize, t('queue.sb_size', 'Total Size: {size}', { size: formatBytes(totalBytes(state.queue)) }));
  setText(ids.queueCountPill, tn('queue.targets_queued', state.queue.length,
    { one: '{n} Target Queued', other: '{n} Targets Queued' }));
  setText(ids.execSummary, tn('queue.targets_selected', selected.length,
    { one: '{n} target selected ({size})', other: '{n} targets selected ({size})' },
    { size: formatBytes(totalBytes(selected)) }));
  if (!state.isShredding) $(ids.btnExecute).disabled = selected.length === 0;
  syncSelectAllHeader();
}

function syncSelectAllHeader() {
  const box = $(ids.selectAll);
  const selected = selectedItems().length;
  box.checked = state.queue.length > 0 && selected === state.queue.length;
  box.indeterminate = selected > 0 && selected < state.queue.length;
}

export function toggleSelectAll() {
  const on = $(ids.selectAll).checked;
  for (const item of state.queue) item.selected = on;
  updateQueueTable();
}

export function toggleItemSelect(index) {
  const item = state.queue[index];
  if (!item) return;
  item.selected = !item.selected;
  const row = $(ids.queueBody).querySelector('input[data-index="' + index + '"]');
  if (row) row.closest('tr').classList.toggle('selected', item.selected);
  updateStatusBar();
}

export function removeSelected() {
  playSound('click');
  state.queue = state.queue.filter((item) => !item.selected);
  updateQueueTable();
}

export function removeAll() {
  playSound('click');
  state.queue = [];
  updateQueueTable();
}
