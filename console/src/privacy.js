// The privacy residue cleaner: the server's scan of the user's residue, shown by kind
// with a box per item and per kind; opt-in kinds are boxes that scan again. The ticked
// items go into the shred queue like any other target (a trashed entry with its
// .trashinfo record), so the operator confirms and runs an ordinary job.

import { $, ids, setText } from './ids.js';
import { API, postApi, readJson } from './api.js';
import { hideModal, openModal } from './dialogs.js';
import { escapeHtml } from './format.js';
import { t, tn } from './i18n.js';
import { programText } from './program_texts.js';
import { addPathsToQueue } from './queue.js';
import { playSound } from './sounds.js';

const view = {
  groups: [],
  included: new Set(), // opt-in kinds the operator asked for
  ticked: new Set(), // item paths
  isWired: false,
};

export function openPrivacyModal() {
  playSound('click');
  wireResults();
  view.groups = [];
  view.ticked.clear();
  $(ids.privacyResults).innerHTML = '';
  setText(ids.privacyFeedback, '');
  syncQueueButton();
  openModal(ids.modalPrivacy);
}

export async function runPrivacyScan() {
  playSound('click');
  await scan();
}

async function scan() {
  const body = view.included.size > 0 ? { include: [...view.included] } : {};
  try {
    const response = await postApi(API.privacyScan, body);
    if (!response.ok) {
      alert(t('privacy.scan_failed', 'Privacy scan failed.'));
      return;
    }
    const reply = await readJson(response);
    if (!reply || reply.success !== true) {
      alert(t('privacy.scan_failed', 'Privacy scan failed.'));
      return;
    }
    view.groups = Array.isArray(reply.groups) ? reply.groups : [];
    // Ticks survive a rescan only for items that are still there and still free.
    const free = new Set(selectableItems().map((item) => item.path));
    for (const path of [...view.ticked]) if (!free.has(path)) view.ticked.delete(path);
    renderResults(reply);
  } catch (error) {
    alert(t('privacy.scan_error', 'Privacy scan error: {message}', { message: error.message }));
  }
}

// The kinds' names and the scan's reasons in the console's language; a text the program
// adds later reads as it sent it.
const KIND_LABELS = {
  trash: () => t('privacy.kind_trash', 'Trash'),
  thumbnails: () => t('privacy.kind_thumbnails', 'Thumbnail caches'),
  recent_files: () => t('privacy.kind_recent_files', 'Recently used files list'),
  temp_files: () => t('privacy.kind_temp_files', 'Temporary files older than a day'),
  shell_history: () => t('privacy.kind_shell_history', 'Shell and console histories'),
  editor_history: () => t('privacy.kind_editor_history', 'Editor and pager histories'),
  browser_cache: () => t('privacy.kind_browser_cache', 'Browser caches'),
};

function kindLabel(group) {
  const label = KIND_LABELS[group.kind];
  return label ? label() : String(group.label || group.kind || '');
}

function itemsText(n, size) {
  return tn('privacy.items', n, { one: '{n} item • {size}', other: '{n} items • {size}' }, { size: size || '0 B' });
}

function groupItems(group) {
  return Array.isArray(group.items) ? group.items.filter((item) => item && typeof item.path === 'string') : [];
}

function isSelectable(item) {
  return item.selectable !== false && !item.in_use;
}

function selectableItems() {
  return view.groups.flatMap((group) => groupItems(group).filter(isSelectable));
}

function itemRow(item) {
  const free = isSelectable(item);
  const size = (item.size_partial ? '≥ ' : '') + (item.size_formatted || '');
  return '<li class="privacy-item' + (free ? '' : ' is-blocked') + '">' +
    '<label><input type="checkbox" data-privacy-item="' + escapeHtml(item.path) + '"' +
    (view.ticked.has(item.path) ? ' checked' : '') + (free ? '' : ' disabled') + '> ' +
    '<span class="privacy-name">' + escapeHtml(item.name || item.path) + (item.is_dir ? '/' : '') + '</span></label>' +
    '<span class="privacy-size">' + escapeHtml(size) + '</span>' +
    '<div class="mono path-text" title="' + escapeHtml(item.path) + '">' + escapeHtml(item.path) + '</div>' +
    (item.reason ? '<div class="privacy-reason">' + escapeHtml(programText(item.reason)) + '</div>' : '') + '</li>';
}

function groupBlock(group) {
  const kind = escapeHtml(group.kind);
  const items = groupItems(group);
  const header = group.opt_in
    ? '<label class="privacy-opt-in"><input type="checkbox" data-privacy-include="' + kind + '"' +
      (group.included ? ' checked' : '') + '> ' + escapeHtml(t('privacy.include', 'Include {label}', { label: kindLabel(group) })) + '</label>'
    : '<label><input type="checkbox" data-privacy-group="' + kind + '"' +
      (items.some(isSelectable) ? '' : ' disabled') + '> ' + escapeHtml(kindLabel(group)) + '</label>';
  let body = '';
  if (group.included) {
    const ticks = group.opt_in && items.some(isSelectable)
      ? '<label class="privacy-group-all"><input type="checkbox" data-privacy-group="' + kind + '"> ' + escapeHtml(t('privacy.all', 'all')) + '</label>' : '';
    body = ticks + (items.length > 0 ? '<ul class="privacy-items">' + items.map(itemRow).join('') + '</ul>'
      : '<div class="privacy-none">' + escapeHtml(t('privacy.nothing_found', 'Nothing found.')) + '</div>');
  }
  return '<section class="privacy-group" data-kind="' + kind + '"><div class="privacy-group-head">' + header +
    '<span class="privacy-size">' + escapeHtml(group.included ? itemsText(items.length, group.total_size_formatted)
    : t('privacy.not_scanned', 'not scanned')) + '</span></div>' + body + '</section>';
}

function renderResults(reply) {
  const count = String(reply.total_items ?? selectableItems().length);
  $(ids.privacyResults).innerHTML =
    '<div class="privacy-summary">' + escapeHtml(itemsText(Number(count), reply.total_size_formatted)) + '</div>' +
    (reply.notice ? '<div class="privacy-notice">' + escapeHtml(programText(reply.notice)) + '</div>' : '') +
    (reply.refused_items > 0 ? '<div class="privacy-notice">' + escapeHtml(t('privacy.refused',
      '{n} more left out: the safety policy refuses them (everything under /var, for one).', { n: reply.refused_items })) + '</div>' : '') +
    view.groups.map(groupBlock).join('');
  syncGroupBoxes();
  syncQueueButton();
}

// A kind's box is ticked when all its free items are, half when some are.
function syncGroupBoxes() {
  for (const box of $(ids.privacyResults).querySelectorAll('input[data-privacy-group]')) {
    const group = view.groups.find((g) => g.kind === box.dataset.privacyGroup);
    const free = group ? groupItems(group).filter(isSelectable) : [];
    const ticked = free.filter((item) => view.ticked.has(item.path)).length;
    box.checked = free.length > 0 && ticked === free.length;
    box.indeterminate = ticked > 0 && ticked < free.length;
  }
}

function syncQueueButton() {
  const button = $(ids.btnPrivacyQueue);
  button.disabled = view.ticked.size === 0;
  button.textContent = tn('privacy.queue_n', view.ticked.size,
    { one: 'Queue {n} Item for Shredding', other: 'Queue {n} Items for Shredding' });
}

function onResultsChange(event) {
  const box = event.target;
  if (box.dataset.privacyItem !== undefined) {
    if (box.checked) view.ticked.add(box.dataset.privacyItem);
    else view.ticked.delete(box.dataset.privacyItem);
  } else if (box.dataset.privacyGroup !== undefined) {
    const group = view.groups.find((g) => g.kind === box.dataset.privacyGroup);
    for (const item of group ? groupItems(group).filter(isSelectable) : []) {
      if (box.checked) view.ticked.add(item.path);
      else view.ticked.delete(item.path);
    }
    for (const itemBox of box.closest('.privacy-group').querySelectorAll('input[data-privacy-item]')) {
      if (!itemBox.disabled) itemBox.checked = box.checked;
    }
  } else if (box.dataset.privacyInclude !== undefined) {
    if (box.checked) view.included.add(box.dataset.privacyInclude);
    else view.included.delete(box.dataset.privacyInclude);
    scan();
    return;
  } else {
    return;
  }
  syncGroupBoxes();
  syncQueueButton();
}

// The ticked items in the order shown, each trashed entry followed by its record.
function tickedPaths() {
  const paths = [];
  for (const item of selectableItems()) {
    if (!view.ticked.has(item.path)) continue;
    paths.push(item.path);
    if (typeof item.companion_path === 'string' && item.companion_path) paths.push(item.companion_path);
  }
  return paths;
}

// What the scan saw of each ticked entry: the job takes it only while it is still that entry.
function tickedPins() {
  const pins = [];
  for (const item of selectableItems()) {
    if (view.ticked.has(item.path) && Array.isArray(item.pins)) pins.push(...item.pins);
  }
  return pins;
}

async function queueTicked() {
  const paths = tickedPaths();
  if (paths.length === 0) return;
  playSound('click');
  const added = await addPathsToQueue(paths, tickedPins());
  if (added === 0) {
    setText(ids.privacyFeedback, t('privacy.nothing_added', 'Nothing was added: the items are already queued or could not be read.'));
    return;
  }
  view.ticked.clear();
  hideModal(ids.modalPrivacy);
}

// The results are drawn anew on every scan: one listener each on the dialog.
function wireResults() {
  if (view.isWired) return;
  view.isWired = true;
  $(ids.privacyResults).addEventListener('change', onResultsChange);
  $(ids.btnPrivacyQueue).addEventListener('click', queueTicked);
}
