// Vorn Shredder operator console. One script, served from the program itself; it talks
// only to the loopback control server. Sections, in order: api (the only code that calls
// fetch), format (pure helpers), shell, theme, policy, queue, execution, storage reach,
// settings, certificate viewer, vault, main (start-up and event wiring).
'use strict';

/* ======================================================================== api ===== */

const API = {
  csrf: '/api/csrf',
  info: '/api/info',
  settings: '/api/settings',
  checkUpdate: '/api/check-update',
  openSystemDialog: '/api/open-system-dialog',
  scan: '/api/scan',
  shred: '/api/shred',
  status: '/api/status',
  cancel: '/api/cancel',
  wipeFreeSpace: '/api/wipe-free-space',
  certificates: '/api/certificates',
  certificatesDelete: '/api/certificates/delete',
  certificatesPurgeAll: '/api/certificates/purge-all',
  certificateSave: '/api/certificate/save',
  certificateHtml: '/api/certificate/html',
  certificateCsv: '/api/certificate/csv',
  certificateDownload: '/api/certificate/download',
  certificateJson: '/api/certificate/json',
  i18n: '/api/i18n',
  browseDirectory: '/api/browse-directory',
  volumes: '/api/volumes',
  wipeVolume: '/api/wipe-volume',
  privacyScan: '/api/privacy-scan',
};

// Every state-changing request goes through here, with the request token. Returns the
// pending response; callers decide what a failure shows.
function postApi(endpoint, data) {
  return fetch(endpoint, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': state.csrfToken || '' },
    body: JSON.stringify(data === undefined ? {} : data),
  });
}

function getApi(endpoint) {
  return fetch(endpoint);
}

// Reads that reveal file names (the folder listing) carry the token too.
function getApiWithToken(endpoint) {
  return fetch(endpoint, { headers: { 'X-CSRF-Token': state.csrfToken || '' } });
}

// Reads a response as JSON. A body that is not JSON (the server's plain-text
// "Endpoint not found", for one) becomes an error naming the status and the text.
async function readJson(response) {
  const text = await response.text();
  try {
    return JSON.parse(text);
  } catch (_) {
    const detail = text.trim().slice(0, 120) || response.statusText || 'empty reply';
    throw new Error('HTTP ' + response.status + ': ' + detail);
  }
}

async function getJson(endpoint) {
  return readJson(await getApi(endpoint));
}

// Body of a refused request: its JSON, or an empty record when it cannot be read.
async function readJsonOrEmpty(response) {
  try {
    const value = await readJson(response);
    return value && typeof value === 'object' ? value : {};
  } catch (_) {
    return {};
  }
}

function withIdQuery(endpoint, id) {
  return id ? endpoint + '?id=' + encodeURIComponent(id) : endpoint;
}

// Attachment routes: let the browser download the reply without leaving the page.
function requestDownload(url) {
  const link = document.createElement('a');
  link.href = url;
  link.download = '';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
}

/* ===================================================================== format ===== */

function escapeHtml(text) {
  if (text === undefined || text === null || text === '') return '';
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function formatBytes(num) {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let value = Number(num);
  if (!(value > 0)) return '0 B';
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return value.toFixed(2) + ' ' + units[unit];
}

function formatTimeDuration(seconds) {
  const value = Number(seconds);
  if (!(value > 0)) return '0s';
  const total = Math.round(value);
  if (total < 60) return total + 's';
  const minutes = Math.floor(total / 60);
  if (minutes < 60) return minutes + 'm ' + (total % 60) + 's';
  return Math.floor(minutes / 60) + 'h ' + (minutes % 60) + 'm';
}

function queueCountText(count) {
  return count + (count === 1 ? ' Item Queued' : ' Items Queued');
}

function algorithmOptionLabel(entry) {
  let passes = Number(entry.total_passes);
  if (!Number.isFinite(passes)) passes = Array.isArray(entry.passes) ? entry.passes.length : Number(entry.passes) || 0;
  return entry.name + ' (' + passes + ' ' + (passes > 1 ? 'passes' : 'pass') + ')';
}

function mediaLabel(drive) {
  if (drive.is_nvme) return 'NVMe SSD';
  if (drive.is_ssd) return 'SSD';
  if (typeof drive.storage_type === 'string' && drive.storage_type) return drive.storage_type.replace('_', ' ').toUpperCase();
  return 'Storage Drive';
}

function isSolidState(drive) {
  return Boolean(drive.is_ssd || drive.is_nvme ||
    (typeof drive.storage_type === 'string' && drive.storage_type.toLowerCase().includes('ssd')));
}

// Parent of a folder path; backslashes read as slashes, a drive root keeps its slash.
function parentPath(path) {
  let p = String(path || '').replace(/\\/g, '/');
  if (p.length > 1 && p.endsWith('/') && !/^[A-Za-z]:\/$/.test(p)) p = p.slice(0, -1);
  if (p === '' || p === '/' || /^[A-Za-z]:\/$/.test(p)) return p;
  const cut = p.lastIndexOf('/');
  if (cut < 0) return p;
  const parent = p.slice(0, cut);
  if (/^[A-Za-z]:$/.test(parent)) return parent + '/';
  return parent === '' ? '/' : parent;
}

// Bytes a queued item stands for: a folder counts what it holds, not its own entry.
function itemBytes(item) {
  const content = Number(item.content_bytes);
  if (item.type === 'directory' && Number.isFinite(content)) return content;
  return Number(item.size_bytes) || 0;
}

// Files a queued item stands for: one for a file, the contents for a folder.
function itemFiles(item) {
  const content = Number(item.content_files);
  if (item.type === 'directory') return Number.isFinite(content) ? content : 0;
  return 1;
}

// A walk cut short gives a lower bound; say so rather than print a small figure.
function itemSizeText(item) {
  if (item.type !== 'directory' || item.content_bytes === undefined) return item.size_formatted || '0 B';
  return (item.content_partial ? '≥ ' : '') + formatBytes(itemBytes(item));
}

function sizeSummaryText(items) {
  const partial = items.some((item) => item.type === 'directory' && item.content_partial);
  const files = items.reduce((sum, item) => sum + itemFiles(item), 0);
  return (partial ? 'at least ' : '') + formatBytes(totalBytes(items)) + ', ' + files + ' file(s)';
}

function rateText(bytesPerSecond) {
  return formatBytes(bytesPerSecond) + '/s';
}

// Paths compare without trailing separators ("/a/b/" is "/a/b").
function samePath(a, b) {
  const trim = (p) => String(p || '').replace(/\/+$/, '') || '/';
  return trim(a) === trim(b);
}

function platformDisplayName(platform) {
  const names = { linux: 'Linux', windows: 'Windows', macos: 'macOS', darwin: 'macOS' };
  return names[String(platform).toLowerCase()] || '';
}

/* ====================================================================== shell ===== */

const state = {
  queue: [],
  algorithms: [],
  currentAlgorithm: 'nist_clear',
  securityLevel: undefined,
  currentLang: localStorage.getItem('vorn_language') || 'en',
  i18nStrings: {},
  driveInfo: null,
  isShredding: false,
  currentBrowserPath: '',
  browserParentPath: '',
  browserEntries: [],
  jobKind: null,
  jobPaths: [],
  pollTimer: null,
  certificateDownloaded: false,
  csrfToken: '',
  detectedVolumes: [],
  selectedVolume: null,
};

let sharedAudioContext = null;
let nativeDialogOpen = false;
let viewedCertificateId = null;

function $(id) {
  return document.getElementById(id);
}

function setText(id, text) {
  $(id).textContent = text;
}

function getSharedAudioContext() {
  if (!sharedAudioContext) sharedAudioContext = new (window.AudioContext || window.webkitAudioContext)();
  if (sharedAudioContext.state === 'suspended') sharedAudioContext.resume().catch(() => {});
  return sharedAudioContext;
}

const SOUNDS = {
  click: { steps: [[0, 800]], volume: 0.05, length: 0.05 },
  complete: { steps: [[0, 523.25], [0.1, 659.25], [0.2, 783.99]], volume: 0.1, length: 0.35 },
  warning: { steps: [[0, 300]], volume: 0.1, length: 0.2 },
};

function playSound(type) {
  const box = $('chk-sound');
  if (box && !box.checked) return;
  const sound = SOUNDS[type];
  if (!sound) return;
  try {
    const context = getSharedAudioContext();
    const now = context.currentTime;
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    for (const [at, pitch] of sound.steps) oscillator.frequency.setValueAtTime(pitch, now + at);
    gain.gain.setValueAtTime(sound.volume, now);
    gain.gain.exponentialRampToValueAtTime(0.001, now + sound.length);
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start(now);
    oscillator.stop(now + sound.length);
  } catch (_) {
    // Sound is a courtesy; never let it break an action.
  }
}

function openModal(id) {
  $(id).style.display = 'flex';
}

function closeModal(id) {
  playSound('click');
  $(id).style.display = 'none';
}

function isModalOpen(id) {
  return $(id).style.display === 'flex';
}

function openHelpModal() {
  playSound('click');
  openModal('modal-help');
}

function setStatusBarText(text) {
  setText('sb-status', text);
}

/* ====================================================================== theme ===== */

function initTheme() {
  const stored = localStorage.getItem('vorn_theme');
  // The default is shown but not stored, so a theme from the saved settings can
  // still take effect until the operator picks one (see loadSettingsForm).
  applyTheme(stored === null ? 'light' : stored, stored !== null);
}

function applyTheme(theme, store = true) {
  const body = document.body;
  const dark = theme === 'dark';
  body.classList.toggle('theme-dark', dark);
  body.classList.toggle('theme-light', !dark);
  setText('theme-toggle-icon', dark ? '☀️' : '🌙');
  setText('theme-toggle-label', dark ? 'Light Mode' : 'Dark Mode');
  $('settings-theme-select').value = theme;
  if (store) localStorage.setItem('vorn_theme', theme);
}

function toggleTheme() {
  playSound('click');
  applyTheme(document.body.classList.contains('theme-dark') ? 'light' : 'dark');
}

function onSettingsThemeChange() {
  playSound('click');
  applyTheme($('settings-theme-select').value);
}

/* ===================================================================== policy ===== */

const SECURITY_LEVELS = {
  quick: {
    algorithm: 'nist_clear',
    simple: ['⚡ Fast Wipe', 'Deletes permanently in 1 quick pass • Safe for SSDs'],
    technical: ['⚡ NIST SP 800-88 Clear', '1 Pass (0x00 + TRIM) • Zero flash wear, irreversible'],
  },
  thorough: {
    algorithm: 'dod_3pass',
    simple: ['🛡️ Strong Wipe', 'Overwrites data 3 times • Best for private & financial files'],
    technical: ['🛡️ DoD 5220.22-M (3-Pass)', '3 Passes (0x00 / 0xFF / CSPRNG) • Confidential & financial'],
  },
  maximum: {
    algorithm: 'dod_7pass',
    simple: ['🔒 Deep Purge', 'Overwrites 7 times • Best before selling or donating PC'],
    technical: ['🔒 DoD 5220.22-M ECE (7-Pass)', '7 Passes (0x55/0xAA/Random/0x96/0x00/0xFF/Random)'],
  },
};

function initPolicyViewMode() {
  applyPolicyViewMode(localStorage.getItem('vorn_policy_mode'));
}

function applyPolicyViewMode(mode) {
  const applied = mode === 'technical' ? 'technical' : 'simple';
  for (const [level, texts] of Object.entries(SECURITY_LEVELS)) {
    setText('preset-' + level + '-title', texts[applied][0]);
    setText('preset-' + level + '-desc', texts[applied][1]);
  }
  for (const name of ['simple', 'technical']) {
    const button = $('mode-' + name);
    const active = name === applied;
    button.classList.toggle('active', active);
    button.style.background = active ? '#0284c7' : 'transparent';
    button.style.color = active ? '#ffffff' : 'var(--text-secondary)';
  }
  localStorage.setItem('vorn_policy_mode', applied);
}

function setPolicyViewMode(mode) {
  playSound('click');
  applyPolicyViewMode(mode);
}

function markPreset(level) {
  for (const name of Object.keys(SECURITY_LEVELS)) {
    $('preset-' + name).classList.toggle('active', name === level);
    $('preset-' + name).setAttribute('aria-checked', String(name === level));
    $('radio-' + name).checked = name === level;
  }
}

function selectSecurityLevel(level) {
  playSound('click');
  state.securityLevel = level;
  const known = Object.prototype.hasOwnProperty.call(SECURITY_LEVELS, level);
  markPreset(known ? level : null);
  state.currentAlgorithm = known ? SECURITY_LEVELS[level].algorithm : 'nist_clear';
  $('algo-select').value = state.currentAlgorithm;
  renderAlgorithmDescription();
}

function onAlgorithmChange() {
  state.currentAlgorithm = $('algo-select').value;
  const level = Object.keys(SECURITY_LEVELS).find((name) => SECURITY_LEVELS[name].algorithm === state.currentAlgorithm);
  state.securityLevel = level;
  markPreset(level || null);
  renderAlgorithmDescription();
}

// The catalogue's description is inserted as markup, as the catalogue gives it.
function renderAlgorithmDescription() {
  const entry = state.algorithms.find((a) => a.id === state.currentAlgorithm);
  let html = entry && entry.description ? entry.description : '';
  if (entry && entry.legacy_warning) {
    html += ' <span class="legacy-warning" style="color:#b45309">(' + entry.legacy_warning + ')</span>';
  }
  $('algo-description').innerHTML = html;
}

function renderAlgorithms() {
  const select = $('algo-select');
  select.innerHTML = '';
  for (const entry of state.algorithms) {
    const option = document.createElement('option');
    option.value = entry.id;
    option.textContent = algorithmOptionLabel(entry);
    select.appendChild(option);
  }
  selectSecurityLevel(state.securityLevel || 'quick');
}

function toggleAdvancedSettings() {
  playSound('click');
  const panel = $('advanced-panel');
  panel.hidden = !panel.hidden;
  setText('advanced-arrow', panel.hidden ? '▶' : '▼');
}

function renderDriveBanner() {
  const drive = state.driveInfo || {};
  const label = mediaLabel(drive);
  setText('sb-media-label', label);
  $('sb-media').title = label + ' (' + (drive.filesystem || 'ext4') + ') on ' + (drive.mount_point || '/');
  const tip = $('smart-tip');
  tip.hidden = !isSolidState(drive);
  setText('smart-tip-drive', drive.is_nvme ? 'NVMe SSD' : 'SSD');
  renderStorageCard(drive, label);
  renderStorageReach(drive);
}

// The system drive's profile as the server reported it; hidden when there is none.
function renderStorageCard(drive, label) {
  const known = typeof drive.mount_point === 'string' && drive.mount_point !== '';
  $('storage-card').hidden = !known;
  if (!known) return;
  const total = Number(drive.total_bytes) || 0;
  const free = Math.min(Number(drive.free_bytes) || 0, total);
  setText('storage-volume', drive.mount_point + (drive.filesystem ? ' (' + drive.filesystem + ')' : ''));
  setText('storage-media', label + (drive.is_cloud_synced && drive.cloud_provider ? ' • ' + drive.cloud_provider : ''));
  setText('storage-capacity', formatBytes(free) + ' free of ' + formatBytes(total));
  setText('storage-recommended', drive.recommended_standard || 'N/A');
  $('storage-meter-fill').style.width = (total > 0 ? Math.round(((total - free) / total) * 100) : 0) + '%';
}

/* ====================================================================== queue ===== */

function appendQueueItems(items) {
  let added = 0;
  for (const item of items || []) {
    if (!item || typeof item.path !== 'string') continue;
    if (state.queue.some((queued) => queued.path === item.path)) continue;
    state.queue.push(Object.assign({}, item, { statusKey: 'ready', status: 'Ready', selected: true }));
    added += 1;
  }
  return added;
}

async function openFilePicker(mode) {
  if (nativeDialogOpen) return;
  nativeDialogOpen = true;
  playSound('click');
  const label = document.querySelector((mode === 'folder' ? '#btn-add-folders' : '#btn-add-files') + ' .pill-label');
  const original = mode === 'folder' ? 'Add Folder(s)...' : 'Add File(s)...';
  label.textContent = 'Opening...';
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
    nativeDialogOpen = false;
    label.textContent = original;
  }
  if (useFallback) openBrowserModal(reason);
}

// The whole page swallows drags, so a dropped file never replaces the console.
function setupDragAndDrop() {
  const card = $('drop-card');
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
  $('drop-card').classList.remove('dragover');
  playSound('click');
  openFilePicker('file');
}

/* ------------------------------------------------------- queue: built-in browser ----- */
// Where the desktop dialog is unavailable (no desktop session, a remote browser) the
// operator picks targets here: one folder at a time, read only, from the server's
// listing. Protected entries can be opened but never queued.

function openBrowserModal(reason) {
  const note = $('browser-reason');
  note.textContent = reason ? '⚠️ ' + reason + ' Pick targets in this built-in browser instead.' : '';
  note.hidden = !reason;
  setText('browser-feedback', '');
  openModal('modal-browser');
  loadDirectory(state.currentBrowserPath);
}

async function loadDirectory(path) {
  const errorLine = $('browser-error');
  try {
    const endpoint = API.browseDirectory + '?path=' + encodeURIComponent(path || '');
    const reply = await readJson(await getApiWithToken(endpoint));
    if (!reply.success) {
      errorLine.textContent = '⚠️ ' + (reply.error || 'This folder cannot be listed.');
      errorLine.hidden = false;
      return;
    }
    errorLine.hidden = true;
    state.currentBrowserPath = reply.current_path || '';
    state.browserParentPath = reply.parent_path || parentPath(state.currentBrowserPath);
    state.browserEntries = Array.isArray(reply.entries) ? reply.entries : [];
    $('browser-path').value = state.currentBrowserPath;
    const refusal = $('browser-refusal');
    refusal.textContent = reply.refusal ? '🔒 This folder cannot be queued: ' + reply.refusal : '';
    refusal.hidden = !reply.refusal;
    $('btn-browser-add-folder').disabled = Boolean(reply.refusal);
    renderBrowserEntries(Boolean(reply.truncated));
  } catch (error) {
    console.error('Browse failed:', error);
    errorLine.textContent = '⚠️ Browse failed: ' + error.message;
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
    ? '<span class="browser-protected">🔒 ' + escapeHtml(entry.refusal) + '</span>'
    : '<button type="button" class="btn btn-secondary btn-small" data-browser-add="' + index + '"' +
      (queued ? ' disabled>✓ Queued' : '>➕ Queue') + '</button>';
  return '<li class="browser-entry' + (entry.refusal ? ' protected' : '') + '">' + name + size + action + '</li>';
}

function renderBrowserEntries(truncated) {
  const list = $('browser-list');
  if (state.browserEntries.length === 0) {
    list.innerHTML = '<li class="browser-empty">This folder is empty.</li>';
    return;
  }
  list.innerHTML = state.browserEntries.map(browserEntryRow).join('') +
    (truncated ? '<li class="browser-empty">Only the first 10,000 entries are listed.</li>' : '');
}

function browserOpenEntry(index) {
  const entry = state.browserEntries[index];
  if (!entry) return;
  playSound('click');
  loadDirectory(entry.path);
}

async function browserQueueEntry(index) {
  const entry = state.browserEntries[index];
  if (!entry || entry.refusal) return;
  playSound('click');
  const added = await addPathToQueue(entry.path);
  setText('browser-feedback', added > 0 ? 'Queued: ' + entry.name : 'Already queued: ' + entry.name);
  renderBrowserEntries(false);
}

function browserUp() {
  playSound('click');
  loadDirectory(state.browserParentPath || parentPath(state.currentBrowserPath));
}

async function browserAddCurrentFolder() {
  if (!state.currentBrowserPath || $('btn-browser-add-folder').disabled) return;
  playSound('click');
  $('modal-browser').style.display = 'none';
  await addPathToQueue(state.currentBrowserPath);
}

// Returns how many items joined the queue.
async function addPathToQueue(path) {
  try {
    const reply = await readJson(await postApi(API.scan, { paths: [path] }));
    rememberDriveProfile(reply.drive);
    const added = appendQueueItems(reply.items);
    updateQueueTable();
    return added;
  } catch (error) {
    console.error('Scan failed:', error);
    return 0;
  }
}

const EMPTY_QUEUE_ROW =
  '<tr class="empty-row"><td colspan="5"><div class="empty-title">No files or folders in the shred queue.</div>' +
  '<div class="empty-text">Use <b>Add File(s)</b>, <b>Add Folder(s)</b> or drag files here.</div></td></tr>';

function updateQueueTable() {
  const body = $('queue-body');
  if (state.queue.length === 0) {
    body.innerHTML = EMPTY_QUEUE_ROW;
  } else {
    body.innerHTML = state.queue.map((item, index) =>
      '<tr class="' + (item.selected ? 'selected' : '') + '">' +
      '<td class="col-check"><input type="checkbox" data-index="' + index + '"' + (item.selected ? ' checked' : '') + '></td>' +
      '<td class="col-name"><strong>' + escapeHtml(item.name) + '</strong></td>' +
      '<td class="col-path"><span class="path-text" title="' + escapeHtml(item.path) + '">' + escapeHtml(item.path) + '</span></td>' +
      '<td class="col-size">' + escapeHtml(itemSizeText(item)) + '</td>' +
      '<td class="col-status"><span class="status-' + escapeHtml(item.statusKey || 'ready') + '">' +
      escapeHtml(item.status || 'Ready') + '</span></td></tr>').join('');
  }
  if (!state.isShredding) {
    $('exec-idle').hidden = false;
    if (state.queue.length > 0) $('progress-panel').hidden = true;
  }
  updateStatusBar();
}

function selectedItems() {
  return state.queue.filter((item) => item.selected);
}

function totalBytes(items) {
  return items.reduce((sum, item) => sum + itemBytes(item), 0);
}

function updateStatusBar() {
  const selected = selectedItems();
  setText('sb-count', 'Items: ' + state.queue.length);
  setText('sb-size', 'Total Size: ' + formatBytes(totalBytes(state.queue)));
  setText('queue-count-pill', queueCountText(state.queue.length));
  setText('exec-summary', selected.length + ' item(s) selected (' + formatBytes(totalBytes(selected)) + ')');
  if (!state.isShredding) $('btn-execute').disabled = selected.length === 0;
  syncSelectAllHeader();
}

function syncSelectAllHeader() {
  const box = $('select-all');
  const selected = selectedItems().length;
  box.checked = state.queue.length > 0 && selected === state.queue.length;
  box.indeterminate = selected > 0 && selected < state.queue.length;
}

function toggleSelectAll() {
  const on = $('select-all').checked;
  for (const item of state.queue) item.selected = on;
  updateQueueTable();
}

function toggleItemSelect(index) {
  const item = state.queue[index];
  if (!item) return;
  item.selected = !item.selected;
  const row = document.querySelector('#queue-body input[data-index="' + index + '"]');
  if (row) row.closest('tr').classList.toggle('selected', item.selected);
  updateStatusBar();
}

function removeSelected() {
  playSound('click');
  state.queue = state.queue.filter((item) => !item.selected);
  updateQueueTable();
}

function removeAll() {
  playSound('click');
  state.queue = [];
  updateQueueTable();
}

/* ================================================================== execution ===== */

function confirmAndShred() {
  const selected = selectedItems();
  if (selected.length === 0) {
    alert('The shred queue has no items selected. Please select items to shred first.');
    return;
  }
  playSound('warning');
  setText('confirm-count', String(selected.length));
  setText('confirm-size', sizeSummaryText(selected));
  renderConfirmReach(selected);
  $('confirm-input').value = '';
  $('confirm-error').hidden = true;
  openModal('modal-confirm');
  setTimeout(() => $('confirm-input').focus(), 50);
}

function showRunningView(keepIdleBar) {
  state.isShredding = true;
  state.certificateDownloaded = false;
  // The last job's certificate link would lead nowhere once this job starts.
  $('sb-cert-btn').hidden = true;
  showJobOutcome(null);
  $('progress-panel').classList.remove('outcome-warning', 'outcome-success');
  $('progress-fill').style.width = '0%';
  setText('progress-pct', '0%');
  setText('progress-time', '⏱️ Calculating estimated completion time...');
  setText('progress-speed', '');
  $('exec-idle').hidden = !keepIdleBar;
  $('progress-panel').hidden = false;
  $('btn-execute').disabled = true;
  resetCancelButton();
  $('btn-cancel').hidden = false;
  for (const id of ['btn-view-cert', 'btn-save-pdf', 'btn-download-cert', 'btn-dismiss']) $(id).hidden = true;
  showCertificateWarning(null);
}

// The vault could not store the certificate: say so, and offer the file itself
// (the server still serves it from memory) so the proof can be kept elsewhere.
function showCertificateWarning(status) {
  const warning = status ? String(status.certificate_warning || '') : '';
  const box = $('cert-warning');
  box.textContent = warning ? '⚠️ ' + warning : '';
  box.hidden = !warning;
  $('btn-download-cert').hidden = !(status && status.has_certificate && status.certificate_stored === false && warning);
}

function downloadUnstoredCertificate() {
  playSound('click');
  requestDownload(API.certificateDownload);
}

function restoreIdleUI() {
  state.isShredding = false;
  $('exec-idle').hidden = false;
  $('progress-panel').hidden = true;
  $('btn-execute').disabled = selectedItems().length === 0;
}

async function executeConfirmedShred() {
  const input = $('confirm-input');
  if (input.value.trim() !== 'SHRED') {
    const error = $('confirm-error');
    error.textContent = 'Vorn Shredder: Please enter SHRED in CAPITAL letters only to confirm permanent destruction.';
    error.hidden = false;
    input.focus();
    return;
  }
  const selected = selectedItems();
  if (selected.length === 0) {
    alert('No items selected.');
    return;
  }
  $('modal-confirm').style.display = 'none';
  playSound('click');
  const body = {
    paths: selected.map((item) => item.path),
    algorithm: state.currentAlgorithm,
    wipe_slack: $('chk-slack').checked,
    obfuscate: $('chk-obfuscate').checked,
    verify: $('chk-verify').checked,
    issue_trim: $('chk-trim').checked,
    follow_up_wipe: followUpWipeChosen(),
  };
  state.jobKind = 'shred';
  state.jobPaths = body.paths.slice();
  showRunningView(false);
  try {
    const response = await postApi(API.shred, body);
    if (!response.ok) {
      const reply = await readJsonOrEmpty(response);
      restoreIdleUI();
      alert(reply.error || 'Failed to start sanitization.');
      return;
    }
    startStatusPolling();
  } catch (error) {
    console.error('Start shred failed:', error);
    restoreIdleUI();
    alert('Network error: ' + error.message);
  }
}

function startStatusPolling() {
  if (state.pollTimer) clearInterval(state.pollTimer);
  const timer = setInterval(() => pollStatus(timer), 400);
  state.pollTimer = timer;
}

function stopStatusPolling() {
  if (state.pollTimer) clearInterval(state.pollTimer);
  state.pollTimer = null;
}

async function pollStatus(timer) {
  let status;
  try {
    status = await getJson(API.status);
  } catch (error) {
    console.error('Polling error:', error);
    return;
  }
  // A reply that arrives after its poll was stopped must not finish the view twice.
  if (state.pollTimer !== timer) return;
  const text = status.current_status || '';
  setText('progress-status', text || 'Sanitizing...');
  setStatusBarText(text);
  setText('sys-status-text', status.is_running ? text || 'Sanitizing...' : 'System Ready');
  if (status.is_running) {
    showRunningFigures(status);
    return;
  }
  stopStatusPolling();
  state.isShredding = false;
  $('exec-idle').hidden = false;
  $('btn-execute').disabled = true;
  $('btn-cancel').hidden = true;
  resetCancelButton();
  showCertificateWarning(status);
  // Dismiss appears with the finished figures, never beside the running ones.
  try {
    await finishJobView(status);
  } finally {
    $('btn-dismiss').hidden = false;
  }
}

function setProgress(pct) {
  const shown = Math.max(0, Math.min(100, Math.round(pct)));
  setText('progress-pct', shown + '%');
  $('progress-fill').style.width = shown + '%';
}

// Within a job the bar follows the overwrite bytes, so it moves inside one large
// file; speed and time left come from the bytes written since the start.
function showRunningFigures(status) {
  const total = Number(status.work_bytes_total) || 0;
  const done = Math.min(Number(status.work_bytes_done) || 0, total);
  const elapsed = Number(status.elapsed_seconds) || 0;
  if (total <= 0) {
    setProgress(Number(status.progress_pct) || 0);
    setText('progress-time', '⏱️ Calculating estimated completion time...');
    setText('progress-speed', '');
    return;
  }
  setProgress((done / total) * 100);
  const speed = elapsed > 0 ? done / elapsed : 0;
  setText('progress-speed', speed > 0 ? rateText(speed) : '');
  if (speed > 0 && done > 0) {
    setText('progress-time', '⏱️ About ' + formatTimeDuration(Math.max(1, (total - done) / speed)) +
      ' remaining (' + formatBytes(done) + ' of ' + formatBytes(total) + ' written)');
  } else {
    setText('progress-time', '⏱️ Calculating estimated completion time...');
  }
}

/* -------------------------------------------------------- execution: end of job ----- */
// The finished view follows the certificate, not the end of polling: a job with a
// failed item or a cancel ends in a warning that names the counts, and what was not
// destroyed stays queued with its error.

async function fetchLastCertificate() {
  try {
    return await getJson(API.certificateJson);
  } catch (error) {
    console.error('Could not read the certificate:', error);
    return null;
  }
}

function showJobOutcome(outcome) {
  const box = $('job-outcome');
  const panel = $('progress-panel');
  panel.classList.remove('outcome-warning', 'outcome-success');
  if (!outcome) {
    box.hidden = true;
    box.textContent = '';
    return;
  }
  panel.classList.add(outcome.ok ? 'outcome-success' : 'outcome-warning');
  box.className = outcome.ok ? 'job-outcome ok' : 'job-outcome warn';
  box.textContent = outcome.detail;
  box.hidden = !outcome.detail;
}

// What the job really did, from its certificate (counts) and the status (cancel).
function shredOutcome(certificate, status) {
  const duration = formatTimeDuration(status.elapsed_seconds);
  const cancelled = /cancel/i.test(String(status.current_status || ''));
  if (!certificate) {
    return { ok: false, pct: 0,
      title: '⚠️ Job ended in ' + duration + ' without a readable certificate',
      detail: 'The outcome could not be confirmed. Targets that are still on disk stay in the queue.' };
  }
  const total = Number(certificate.total_items) || 0;
  const destroyed = Number(certificate.successful_items) || 0;
  const failed = Number(certificate.failed_items) || Math.max(0, total - destroyed);
  const pct = total > 0 ? (destroyed / total) * 100 : 0;
  if (!cancelled && failed === 0 && total > 0) {
    return { ok: true, pct: 100, title: '✓ Operation completed in ' + duration,
      detail: destroyed + ' of ' + total + ' item(s) destroyed.' };
  }
  const counts = destroyed + ' of ' + total + ' item(s) destroyed, ' + failed + ' failed or not reached.';
  return { ok: false, pct,
    title: (cancelled ? '⚠️ Cancelled after ' : '⚠️ Finished with failures in ') + duration + ': ' + counts,
    detail: total === 0 ? 'Nothing was destroyed.'
      : 'Items that were not destroyed stay in the queue with their error. ' + (certificate.compliance_statement || '') };
}

function freeSpaceOutcome(status) {
  const text = String(status.current_status || '');
  const ok = !/cancel|fail|error/i.test(text);
  return { ok, pct: ok ? 100 : Number(status.progress_pct) || 0,
    title: (ok ? '✓ Operation completed in ' : '⚠️ Ended after ') + formatTimeDuration(status.elapsed_seconds),
    detail: ok ? '' : text };
}

// Successful targets leave the queue; failed and unreached ones stay with their error.
// A target the certificate does not name as such (masked paths) is asked about: it
// stays when it is still on disk.
async function settleQueueAfterJob(certificate) {
  const submitted = new Set(state.jobPaths);
  const records = certificate && Array.isArray(certificate.items) ? certificate.items : [];
  const unknown = [];
  const keep = [];
  for (const item of state.queue) {
    if (!submitted.has(item.path)) {
      keep.push(item);
      continue;
    }
    const record = records.find((entry) => samePath(entry.path, item.path));
    if (!record) {
      unknown.push(item);
    } else if (record.status !== 'SUCCESS') {
      keep.push(Object.assign(item, { statusKey: 'failed', status: String(record.error || 'Failed'), selected: true }));
    }
  }
  if (unknown.length > 0) {
    try {
      const reply = await readJson(await postApi(API.scan, { paths: unknown.map((item) => item.path) }));
      const onDisk = new Set((reply.items || []).filter((entry) => entry.exists !== false).map((entry) => entry.path));
      for (const item of unknown) {
        if (onDisk.has(item.path)) keep.push(Object.assign(item, { statusKey: 'failed', status: 'Not destroyed: still on disk', selected: true }));
      }
    } catch (error) {
      console.error('Scan failed:', error);
      for (const item of unknown) keep.push(Object.assign(item, { statusKey: 'failed', status: 'Outcome unknown', selected: true }));
    }
  }
  state.queue = state.queue.filter((item) => keep.includes(item));
}

async function finishJobView(status) {
  const isShred = state.jobKind !== 'freespace';
  const certificate = isShred && status.has_certificate ? await fetchLastCertificate() : null;
  const outcome = isShred ? shredOutcome(certificate, status) : freeSpaceOutcome(status);
  setProgress(outcome.pct);
  setText('progress-time', outcome.title);
  setText('progress-speed', '');
  showJobOutcome(outcome);
  playSound(outcome.ok ? 'complete' : 'warning');
  if (status.has_certificate && isShred) {
    $('btn-view-cert').hidden = false;
    $('btn-save-pdf').hidden = false;
    $('sb-cert-btn').hidden = false;
  }
  if (isShred) await settleQueueAfterJob(certificate);
  state.jobPaths = [];
  updateQueueTable();
  // The figures of the finished job stay on screen until dismissed or replaced.
  $('progress-panel').hidden = false;
}

function resetCancelButton() {
  const button = $('btn-cancel');
  button.textContent = 'Cancel Operation';
  button.disabled = false;
  button.style.opacity = '1';
}

async function cancelShred() {
  playSound('click');
  const button = $('btn-cancel');
  button.textContent = 'Cancelling...';
  button.disabled = true;
  button.style.opacity = '0.6';
  try {
    await postApi(API.cancel, {});
  } catch (error) {
    console.error('Cancellation error:', error);
  }
}

function dismissProgress() {
  playSound('click');
  $('progress-panel').hidden = true;
  $('exec-idle').hidden = false;
  $('progress-fill').style.width = '0%';
  setText('progress-pct', '0%');
}

function openFreeSpaceModal() {
  playSound('click');
  const drive = state.driveInfo || {};
  setText('freespace-target', (drive.mount_point || '/') + (drive.filesystem ? ' (' + drive.filesystem + ')' : ''));
  openModal('modal-freespace');
}

async function startFreeSpaceWipe() {
  $('modal-freespace').style.display = 'none';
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
      alert(reply.error || 'Failed to start free space wipe.');
      return;
    }
    startStatusPolling();
  } catch (error) {
    restoreIdleUI();
    alert('Failed to initiate free space wipe: ' + error.message);
  }
}

function openPrivacyModal() {
  playSound('click');
  $('privacy-results').innerHTML = '';
  openModal('modal-privacy');
}

async function runPrivacyScan() {
  playSound('click');
  try {
    const response = await postApi(API.privacyScan, {});
    if (!response.ok) {
      alert('Privacy scan failed.');
      return;
    }
    const reply = await readJson(response);
    const items = Array.isArray(reply.items) ? reply.items : [];
    $('privacy-results').innerHTML =
      '<div class="privacy-summary">' + escapeHtml(String(reply.total_items ?? items.length)) + ' item(s) • ' +
      escapeHtml(reply.total_size_formatted || '0 B') + '</div>' +
      items.map((item) => '<div class="mono path-text">' + escapeHtml(item.path || item.name) + '</div>').join('');
  } catch (error) {
    alert('Privacy scan error: ' + error.message);
  }
}

async function openVolumeWipeModal() {
  playSound('click');
  state.selectedVolume = null;
  state.detectedVolumes = [];
  $('volume-options').hidden = true;
  const start = $('btn-volume-start');
  start.disabled = true;
  start.style.opacity = '0.5';
  $('volume-confirm-input').value = '';
  const list = $('volume-list');
  list.innerHTML = '<div class="volume-scanning">Scanning storage devices and mounted volumes...</div>';
  openModal('modal-volume-wipe');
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

function selectVolume(index) {
  const volume = state.detectedVolumes[index];
  if (!volume) return;
  playSound('click');
  state.selectedVolume = volume.mount_point;
  for (const entry of document.querySelectorAll('.volume-entry')) {
    entry.classList.toggle('active', entry.dataset.volumeIndex === String(index));
  }
  $('volume-options').hidden = false;
  onVolumeConfirmInput();
}

function onVolumeConfirmInput() {
  const ready = Boolean(state.selectedVolume) && $('volume-confirm-input').value.trim().toUpperCase() === 'WIPE';
  const start = $('btn-volume-start');
  start.disabled = !ready;
  start.style.opacity = ready ? '1' : '0.5';
}

async function startVolumeWipe() {
  if ($('btn-volume-start').disabled) return;
  playSound('click');
  try {
    const response = await postApi(API.wipeVolume, {
      mount_point: state.selectedVolume,
      algorithm: $('volume-algorithm').value,
      issue_trim: $('volume-trim').checked,
    });
    const reply = await readJsonOrEmpty(response);
    if (!response.ok || reply.success === false || reply.error) {
      alert(reply.error || 'Failed to start volume sanitization.');
      return;
    }
    $('modal-volume-wipe').style.display = 'none';
    showRunningView(true);
    startStatusPolling();
  } catch (error) {
    alert('Failed to start volume sanitization: ' + error.message);
  }
}

/* ============================================================== storage reach ===== */
// Where an overwrite may not reach the old blocks (copy-on-write, data journals, overlays,
// log-structured volumes) the server says so in the profile's reach_advisory; the operator
// sees it in the drive panel and again before typing SHRED. The follow-up free-space wipe
// is the engine's answer to those volumes; turning it off is recorded on the certificate.

// Profiles the server has reported (/api/info, /api/scan), by mount point.
const reachProfiles = new Map();

function rememberDriveProfile(drive) {
  if (isRecord(drive) && typeof drive.mount_point === 'string' && drive.mount_point !== '') {
    reachProfiles.set(drive.mount_point, drive);
  }
}

function reachAdvisoryText(drive) {
  return isRecord(drive) && typeof drive.reach_advisory === 'string' ? drive.reach_advisory.trim() : '';
}

// Backslashes read as slashes, so "C:\" and "/" mounts match the same way.
function slashed(path) {
  return String(path).replace(/\\/g, '/');
}

// The deepest reported mount that holds the path, on whole path components
// ("/mnt/usb" holds "/mnt/usb/x" but not "/mnt/usb2/x"); null when none does.
function profileHolding(path, profiles) {
  const target = slashed(path);
  let best = null;
  for (const drive of profiles) {
    const mount = slashed(drive.mount_point);
    const prefix = mount.endsWith('/') ? mount : mount + '/';
    const holds = target === mount || target.startsWith(prefix);
    if (holds && (!best || mount.length > slashed(best.mount_point).length)) best = drive;
  }
  return best;
}

// The reported profiles that hold at least one of the paths and carry an advisory.
function advisedProfilesFor(paths) {
  const profiles = [...reachProfiles.values()];
  const advised = [];
  for (const path of paths) {
    const drive = profileHolding(path, profiles);
    if (drive && reachAdvisoryText(drive) && !advised.includes(drive)) advised.push(drive);
  }
  return advised;
}

function volumeLabel(drive) {
  return drive.mount_point + (drive.filesystem ? ' (' + drive.filesystem + ')' : '');
}

function renderStorageReach(drive) {
  rememberDriveProfile(drive);
  const advisory = reachAdvisoryText(drive);
  const box = $('storage-reach-advisory');
  box.textContent = advisory ? '⚠️ ' + advisory : '';
  box.hidden = !advisory;
}

// Called as the confirmation opens: the advisories of the volumes that hold the selection.
function renderConfirmReach(selected) {
  const advised = advisedProfilesFor(selected.map((item) => item.path));
  const lines = advised.map((drive) => '⚠️ ' + volumeLabel(drive) + ': ' + reachAdvisoryText(drive));
  const needsFollowUp = advised.some((drive) => drive.overwrite_reach !== 'in_place');
  if (lines.length > 0 && needsFollowUp && !followUpWipeChosen()) {
    lines.push('Free-space wipe after shredding is off: the certificate will record that old copies may remain on such volumes.');
  }
  const box = $('confirm-reach');
  box.textContent = lines.join('\n');
  box.hidden = lines.length === 0;
}

function followUpWipeChosen() {
  return $('chk-follow-up-wipe').checked;
}

function onFollowUpWipeChange() {
  for (const [box, note] of [['chk-follow-up-wipe', 'follow-up-wipe-note'],
    ['settings-def-follow-up-wipe', 'settings-follow-up-wipe-note']]) {
    $(note).hidden = $(box).checked;
  }
}

// The saved default presets the sidebar box at start-up; missing means on.
function presetFollowUpWipe(defaults) {
  $('chk-follow-up-wipe').checked = defaults.follow_up_wipe !== false;
  onFollowUpWipeChange();
}

/* =================================================================== settings ===== */

const SETTINGS_TABS = ['org', 'defaults', 'updates', 'about', 'support'];
const UPDATE_SERVER_HOST = 'downloads.vorntech.example';
const DEFAULT_DOWNLOAD_PAGE = 'https://downloads.vorntech.example/vornshredder';

async function openSettingsModal(tab) {
  playSound('click');
  showSettingsTab(SETTINGS_TABS.includes(tab) ? tab : 'org');
  setText('settings-feedback', '');
  openModal('modal-settings');
  await loadSettingsForm();
}

function switchSettingsTab(tab) {
  playSound('click');
  showSettingsTab(tab);
}

function showSettingsTab(tab) {
  for (const name of SETTINGS_TABS) {
    $('tab-btn-' + name).classList.toggle('active', name === tab);
    $('tab-' + name).hidden = name !== tab;
  }
}

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function nonEmptyString(value) {
  return typeof value === 'string' && value !== '' ? value : null;
}

function setBox(id, value) {
  if (typeof value === 'boolean') $(id).checked = value;
}

async function loadSettingsForm() {
  try {
    const settings = await getJson(API.settings);
    applySettingsToForm(isRecord(settings) ? settings : {});
  } catch (error) {
    console.error('Could not load settings:', error);
  }
}

function applySettingsToForm(settings) {
  const organization = isRecord(settings.organization) ? settings.organization : {};
  $('settings-company-name').value = nonEmptyString(organization.company_name) || '';
  $('settings-company-address').value = nonEmptyString(organization.company_address) || '';
  $('settings-company-contact').value = nonEmptyString(organization.company_contact) || '';
  $('settings-custom-notes').value = nonEmptyString(organization.custom_notes) || '';
  $('settings-operator-name').value = nonEmptyString(settings.operator_name) || 'Security Administrator';

  const defaults = isRecord(settings.defaults) ? settings.defaults : {};
  const level = nonEmptyString(defaults.security_level);
  if (level !== null) $('settings-default-sec-level').value = level;
  $('settings-lang-select').value = nonEmptyString(defaults.language) || state.currentLang || 'en';
  const theme = nonEmptyString(defaults.theme);
  if (theme !== null && localStorage.getItem('vorn_theme') === null) applyTheme(theme);
  setBox('settings-def-verify', defaults.verify);
  setBox('settings-def-slack', defaults.wipe_slack);
  setBox('settings-def-obfuscate', defaults.obfuscate);
  setBox('settings-def-sound', defaults.sound);
  $('settings-def-follow-up-wipe').checked = defaults.follow_up_wipe !== false;
  onFollowUpWipeChange();
  $('settings-auto-update').checked = defaults.auto_update !== false;
  setBox('chk-sound', defaults.sound);

  const audit = isRecord(settings.audit) ? settings.audit : {};
  const retention = nonEmptyString(audit.retention_policy);
  if (retention !== null) $('settings-retention-policy').value = retention;
  setBox('settings-mask-paths', audit.mask_paths);
}

// A selector showing no valid choice yields the fallback.
function selectedChoice(id, fallback) {
  const select = $(id);
  return select.selectedIndex >= 0 && select.value ? select.value : fallback;
}

function buildSettingsRecord() {
  const text = (id) => $(id).value.trim();
  const language = state.currentLang || 'en';
  return {
    organization: {
      company_name: text('settings-company-name'),
      company_address: text('settings-company-address'),
      company_contact: text('settings-company-contact'),
      custom_notes: text('settings-custom-notes'),
    },
    operator_name: text('settings-operator-name') || 'Security Administrator',
    defaults: {
      security_level: selectedChoice('settings-default-sec-level', 'thorough'),
      language: selectedChoice('settings-lang-select', language),
      theme: selectedChoice('settings-theme-select', 'light'),
      verify: $('settings-def-verify').checked,
      wipe_slack: $('settings-def-slack').checked,
      obfuscate: $('settings-def-obfuscate').checked,
      sound: $('settings-def-sound').checked,
      follow_up_wipe: $('settings-def-follow-up-wipe').checked,
      auto_update: $('settings-auto-update').checked,
    },
    product: { update_channel: 'stable' },
    audit: {
      retention_policy: selectedChoice('settings-retention-policy', 'unlimited'),
      mask_paths: $('settings-mask-paths').checked,
    },
  };
}

let settingsFeedbackTimer = null;

async function saveSettingsForm() {
  playSound('click');
  const record = buildSettingsRecord();
  try {
    const response = await postApi(API.settings, record);
    const reply = await readJsonOrEmpty(response);
    if (!response.ok || reply.success === false) {
      alert(reply.error || 'Failed to save settings.');
      return;
    }
    setText('settings-feedback', '✓ Settings saved. Organization profile updated.');
    clearTimeout(settingsFeedbackTimer);
    settingsFeedbackTimer = setTimeout(() => setText('settings-feedback', ''), 3000);
    if (record.defaults.security_level) selectSecurityLevel(record.defaults.security_level);
    setTimeout(() => closeModal('modal-settings'), 700);
  } catch (error) {
    alert('Failed to save settings: ' + error.message);
  }
}

async function loadLanguage(lang) {
  try {
    const reply = await getJson(API.i18n + '?lang=' + encodeURIComponent(lang));
    if (isRecord(reply.strings)) {
      state.i18nStrings = reply.strings;
      state.currentLang = reply.current_lang || lang;
    }
  } catch (error) {
    console.error('Failed to load i18n:', error);
  }
}

async function onLanguageChange() {
  playSound('click');
  const code = $('settings-lang-select').value;
  localStorage.setItem('vorn_language', code);
  await loadLanguage(code);
}

function setUpdateStatus(title, detail, colour) {
  const titleBox = $('update-status-title');
  titleBox.textContent = title;
  if (colour) titleBox.style.color = colour;
  setText('update-status-detail', detail);
}

async function checkForUpdates(mode) {
  const manual = mode === 'manual';
  const button = $('btn-check-update');
  const link = $('update-download-link');
  if (manual) {
    playSound('click');
    button.disabled = true;
    setUpdateStatus('Checking ' + UPDATE_SERVER_HOST + '...', 'Connecting to update manifest...');
    link.hidden = true;
  }
  try {
    const reply = await getJson(API.checkUpdate);
    if (reply.success === true && reply.update_available === true) {
      setUpdateStatus('🚀 Update Available: v' + reply.latest_version,
        reply.notes || 'A newer version (v' + reply.latest_version + ') is available for download.', '#10b981');
      link.href = reply.download_url || DEFAULT_DOWNLOAD_PAGE;
      link.hidden = false;
      if (!state.isShredding) setStatusBarText('Update v' + reply.latest_version + ' available (Settings → Updates)');
    } else if (reply.success === true) {
      setUpdateStatus('✓ Up to Date (v' + reply.current_version + ')',
        'You are running the latest official release of Vorn Shredder.', '#10b981');
      link.hidden = true;
    } else if (manual) {
      setUpdateStatus('Update Check Unavailable', reply.error || 'Could not retrieve update manifest.', '#f59e0b');
    }
  } catch (error) {
    if (manual) setUpdateStatus('Update Check Failed', (error && error.message) || 'Network error.', '#ef4444');
  } finally {
    button.disabled = false;
  }
}

/* ========================================================== certificate viewer ===== */

function openCertViewerModal(id, onLoaded) {
  viewedCertificateId = id || null;
  const frame = $('cert-frame');
  frame.onload = onLoaded ? () => {
    frame.onload = null;
    onLoaded();
  } : null;
  frame.src = withIdQuery(API.certificateHtml, viewedCertificateId);
  openModal('modal-cert-viewer');
}

function closeCertViewer() {
  playSound('click');
  $('modal-cert-viewer').style.display = 'none';
  const frame = $('cert-frame');
  frame.onload = null;
  frame.src = 'about:blank';
}

function printViewedCertificate() {
  playSound('click');
  printFramedCertificate();
}

function printFramedCertificate() {
  try {
    const page = $('cert-frame').contentWindow;
    page.focus();
    page.print();
  } catch (error) {
    console.error('Print failed:', error);
  }
}

async function saveViewedCertificate(format, texts) {
  playSound('click');
  try {
    const response = await postApi(API.certificateSave, { format, id: viewedCertificateId });
    const reply = await readJson(response);
    if (reply.success) {
      setStatusBarText(texts.saved + reply.path);
      return;
    }
    if (reply.cancelled) return;
    if (reply.dialog_unavailable) {
      // No desktop session: the browser's own download takes the place of the dialog.
      requestDownload(withIdQuery(texts.fallback, viewedCertificateId));
      setStatusBarText(texts.downloaded);
      return;
    }
    if (reply.error) alert(texts.failed + reply.error);
  } catch (error) {
    // No save dialog available (or no such route): hand the file to the browser instead.
    requestDownload(withIdQuery(texts.fallback, viewedCertificateId));
  }
}

function downloadViewedCertificate() {
  return saveViewedCertificate('html', {
    saved: 'Saved HTML Certificate to ', failed: 'Failed to save HTML Certificate: ', fallback: API.certificateDownload,
    downloaded: 'HTML Certificate handed to the browser as a download.',
  });
}

function downloadViewedCsv() {
  return saveViewedCertificate('csv', {
    saved: 'Exported CSV Ledger to ', failed: 'Failed to export CSV Ledger: ', fallback: API.certificateCsv,
    downloaded: 'CSV Ledger handed to the browser as a download.',
  });
}

function viewCertificate() {
  playSound('click');
  openCertViewerModal(null);
}

function saveCertificateAsPdf() {
  playSound('click');
  openCertViewerModal(null, printFramedCertificate);
}

/* ====================================================================== vault ===== */

function openCertificatesModal() {
  playSound('click');
  setText('vault-summary', 'Loading certificate vault...');
  openModal('modal-certificates');
  loadVaultCertificates();
}

async function loadVaultCertificates() {
  setText('vault-summary', 'Scanning certificate vault...');
  try {
    const reply = await getJson(API.certificates);
    const records = Array.isArray(reply.certificates) ? reply.certificates : [];
    setText('vault-summary', 'Found ' + records.length + ' certificate(s) in audit vault.');
    $('vault-table').hidden = records.length === 0;
    $('vault-empty').hidden = records.length !== 0;
    $('vault-body').innerHTML = records.map(vaultRow).join('');
  } catch (error) {
    setText('vault-summary', 'Failed to load certificates: ' + error.message);
  }
}

function vaultRow(record) {
  const id = escapeHtml(record.certificate_id);
  const items = record.total_items ?? 0;
  return '<tr>' +
    '<td><span class="cert-id">' + id + '</span></td>' +
    '<td>' + escapeHtml(record.timestamp_completed || record.timestamp_started || 'N/A') + '</td>' +
    '<td>' + escapeHtml(record.sanitization_standard || record.algorithm_name || 'Standard') + '</td>' +
    '<td class="num">' + escapeHtml(String(items)) + '</td>' +
    '<td class="num">' + escapeHtml(record.total_size_formatted || '0 B') + '</td>' +
    '<td class="center"><span class="vault-actions">' +
    '<button type="button" class="mini-btn" data-action="viewVaultCertificate" data-arg="' + id + '">👁️ View</button>' +
    '<button type="button" class="mini-btn" data-action="downloadVaultCsv" data-arg="' + id + '">📊 CSV</button>' +
    '<button type="button" class="mini-btn mini-danger" data-action="deleteVaultCertificate" data-arg="' + id + '" title="Delete">🗑️</button>' +
    '</span></td></tr>';
}

function viewVaultCertificate(id) {
  playSound('click');
  openCertViewerModal(id);
}

function downloadVaultCsv(id) {
  playSound('click');
  requestDownload(withIdQuery(API.certificateCsv, id));
}

async function deleteVaultCertificate(id) {
  if (!confirm('Are you sure you want to permanently wipe certificate ' + id + ' from the audit vault? This cannot be undone.')) return;
  playSound('click');
  try {
    const reply = await readJson(await postApi(API.certificatesDelete, { certificate_id: id }));
    if (reply.success) {
      loadVaultCertificates();
    } else {
      alert(reply.error || 'Could not delete certificate record.');
    }
  } catch (error) {
    alert('Error deleting certificate: ' + error.message);
  }
}

async function purgeAllCertificatesVault() {
  if (!confirm('CRITICAL WARNING: This will permanently shred and overwrite all compliance certificates and audit records in the vault.\n\n' +
    'Are you sure you want to destroy all audit history?')) return;
  playSound('click');
  try {
    const reply = await readJson(await postApi(API.certificatesPurgeAll, {}));
    if (reply.success) {
      alert('Vault wiped. ' + reply.purged_count + ' certificate record(s) destroyed.');
      loadVaultCertificates();
    } else {
      alert(reply.error || 'Failed to purge certificate vault.');
    }
  } catch (error) {
    alert('Error purging certificate vault: ' + error.message);
  }
}

/* ======================================================================= main ===== */

// Texts that name the operating system follow the platform the server reports.
function applyPlatformTexts(platform) {
  const name = platformDisplayName(platform);
  if (!name) return;
  for (const element of document.querySelectorAll('[data-platform-text]')) {
    element.textContent = element.textContent.replace('Windows', name);
  }
  // Texts that describe what the engine does on this system (its flush, its paths).
  if (name === 'Linux') {
    for (const element of document.querySelectorAll('[data-linux-text]')) element.textContent = element.dataset.linuxText;
  }
}

// The saved "Forensic Safeguards" become the sidebar's boxes at page load; the
// operator can still change them for one job. Only real booleans count.
function applySafeguardDefaults(defaults) {
  setBox('chk-verify', defaults.verify);
  setBox('chk-slack', defaults.wipe_slack);
  setBox('chk-obfuscate', defaults.obfuscate);
}

async function initApp() {
  try {
    const reply = await getJson(API.csrf);
    state.csrfToken = (reply && reply.csrf_token) || '';
  } catch (error) {
    console.error('Could not fetch CSRF token:', error);
  }
  try {
    const info = await getJson(API.info);
    state.algorithms = Array.isArray(info.algorithms) ? info.algorithms : [];
    state.driveInfo = isRecord(info.drive) ? info.drive : {};
    applyPlatformTexts(info.os_platform);
    await loadLanguage(state.currentLang);
    renderAlgorithms();
    renderDriveBanner();
    await loadSettingsForm();
    const settings = await getJson(API.settings);
    const defaults = isRecord(settings) && isRecord(settings.defaults) ? settings.defaults : {};
    if (nonEmptyString(defaults.security_level)) selectSecurityLevel(defaults.security_level);
    applySafeguardDefaults(defaults);
    presetFollowUpWipe(defaults);
    if (defaults.auto_update !== false) await checkForUpdates('silent');
  } catch (error) {
    console.error('Failed to load system info:', error);
  }
}

// One delegated handler: elements name their operation in data-action (and data-arg).
const ACTIONS = {
  openCertificatesModal, toggleTheme, openHelpModal, openSettingsModal, setPolicyViewMode,
  selectSecurityLevel, toggleAdvancedSettings, openFilePicker, openFreeSpaceModal, openPrivacyModal,
  openVolumeWipeModal, removeSelected, removeAll, confirmAndShred, executeConfirmedShred, cancelShred,
  dismissProgress, viewCertificate, saveCertificateAsPdf, closeModal, switchSettingsTab, saveSettingsForm,
  checkForUpdates, purgeAllCertificatesVault, browserUp, browserAddCurrentFolder, startFreeSpaceWipe,
  runPrivacyScan, loadVaultCertificates, startVolumeWipe, closeCertViewer, printViewedCertificate,
  downloadViewedCertificate, downloadViewedCsv, viewVaultCertificate, downloadVaultCsv, deleteVaultCertificate,
  downloadUnstoredCertificate,
};

function wireEvents() {
  document.addEventListener('click', (event) => {
    const browserOpen = event.target.closest('[data-browser-open]');
    if (browserOpen) {
      browserOpenEntry(Number(browserOpen.dataset.browserOpen));
      return;
    }
    const browserAdd = event.target.closest('[data-browser-add]');
    if (browserAdd) {
      if (!browserAdd.disabled) browserQueueEntry(Number(browserAdd.dataset.browserAdd));
      return;
    }
    const volume = event.target.closest('[data-volume-index]');
    if (volume) {
      selectVolume(Number(volume.dataset.volumeIndex));
      return;
    }
    const target = event.target.closest('[data-action]');
    if (!target || target.disabled) return;
    const action = ACTIONS[target.dataset.action];
    if (!action) return;
    if (target.tagName === 'A') event.preventDefault();
    action(target.dataset.arg);
  });
  document.addEventListener('change', (event) => {
    const target = event.target;
    if (target.id === 'select-all') toggleSelectAll();
    else if (target.dataset.index !== undefined && target.closest('#queue-body')) toggleItemSelect(Number(target.dataset.index));
    else if (target.id === 'algo-select') onAlgorithmChange();
    else if (target.dataset.change === 'onLanguageChange') onLanguageChange();
    else if (target.dataset.change === 'onSettingsThemeChange') onSettingsThemeChange();
    else if (target.dataset.change === 'onFollowUpWipeChange') onFollowUpWipeChange();
  });
  $('confirm-input').addEventListener('input', () => {
    $('confirm-error').hidden = true;
  });
  $('confirm-input').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') executeConfirmedShred();
  });
  $('volume-confirm-input').addEventListener('input', onVolumeConfirmInput);
}

function installHelpKey() {
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F1') {
      event.preventDefault();
      openHelpModal();
    }
  });
}

document.addEventListener('DOMContentLoaded', () => {
  initTheme();
  initPolicyViewMode();
  wireEvents();
  initApp();
  setupDragAndDrop();
  installHelpKey();
});
