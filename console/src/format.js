// Pure helpers: text for sizes, durations, labels and paths. No page, no requests.

export function escapeHtml(text) {
  if (text === undefined || text === null || text === '') return '';
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

export function formatBytes(num) {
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

export function formatTimeDuration(seconds) {
  const value = Number(seconds);
  if (!(value > 0)) return '0s';
  const total = Math.round(value);
  if (total < 60) return total + 's';
  const minutes = Math.floor(total / 60);
  if (minutes < 60) return minutes + 'm ' + (total % 60) + 's';
  return Math.floor(minutes / 60) + 'h ' + (minutes % 60) + 'm';
}

export function algorithmPassCount(entry) {
  const passes = Number(entry.total_passes);
  if (Number.isFinite(passes)) return passes;
  return Array.isArray(entry.passes) ? entry.passes.length : Number(entry.passes) || 0;
}

export function mediaLabel(drive) {
  if (drive.is_nvme) return 'NVMe SSD';
  if (drive.is_ssd) return 'SSD';
  if (typeof drive.storage_type === 'string' && drive.storage_type) return drive.storage_type.replace('_', ' ').toUpperCase();
  return 'Storage Drive';
}

export function isSolidState(drive) {
  return Boolean(drive.is_ssd || drive.is_nvme ||
    (typeof drive.storage_type === 'string' && drive.storage_type.toLowerCase().includes('ssd')));
}

// Parent of a folder path; backslashes read as slashes, a drive root keeps its slash.
export function parentPath(path) {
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
export function itemBytes(item) {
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

export function totalBytes(items) {
  return items.reduce((sum, item) => sum + itemBytes(item), 0);
}

// A walk cut short gives a lower bound; say so rather than print a small figure.
export function itemSizeText(item) {
  if (item.type !== 'directory' || item.content_bytes === undefined) return item.size_formatted || '0 B';
  return (item.content_partial ? '≥ ' : '') + formatBytes(itemBytes(item));
}

// The files the queued items hold (a folder's contents counted), and whether a walk was
// cut short, so the figure is a lower bound.
export function fileSummary(items) {
  return {
    files: items.reduce((sum, item) => sum + itemFiles(item), 0),
    partial: items.some((item) => item.type === 'directory' && item.content_partial),
    bytes: totalBytes(items),
  };
}

// A record's row of a follow-up free-space wipe: a stage of the job, not a sanitized
// asset. The record keeps it among its items (its members are fixed); the engine's
// note for such a row begins so, whether the wipe completed or not.
export function isFollowUpWipeItem(item) {
  return /^Follow-up free-space wipe/.test(String((item && item.error) || ''));
}

// What a record's items are: files and folders destroyed of those listed, and the
// follow-up wipes apart.
export function recordCounts(items) {
  const counts = { files: 0, filesDone: 0, folders: 0, foldersDone: 0, others: 0, othersDone: 0, stages: [] };
  for (const item of items) {
    if (isFollowUpWipeItem(item)) {
      counts.stages.push(item);
      continue;
    }
    const done = item.status === 'SUCCESS' ? 1 : 0;
    if (item.type === 'file') {
      counts.files += 1;
      counts.filesDone += done;
    } else if (item.type === 'directory') {
      counts.folders += 1;
      counts.foldersDone += done;
    } else {
      counts.others += 1;
      counts.othersDone += done;
    }
  }
  return counts;
}

export function rateText(bytesPerSecond) {
  return formatBytes(bytesPerSecond) + '/s';
}

// Paths compare without trailing separators ("/a/b/" is "/a/b").
export function samePath(a, b) {
  const trim = (p) => String(p || '').replace(/\/+$/, '') || '/';
  return trim(a) === trim(b);
}

export function platformDisplayName(platform) {
  const names = { linux: 'Linux', windows: 'Windows', macos: 'macOS', darwin: 'macOS' };
  return names[String(platform).toLowerCase()] || '';
}

export function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export function nonEmptyString(value) {
  return typeof value === 'string' && value !== '' ? value : null;
}

export function volumeLabel(drive) {
  return drive.mount_point + (drive.filesystem ? ' (' + drive.filesystem + ')' : '');
}

export function reachAdvisoryText(drive) {
  return isRecord(drive) && typeof drive.reach_advisory === 'string' ? drive.reach_advisory.trim() : '';
}

// Backslashes read as slashes, so "C:\" and "/" mounts match the same way.
function slashed(path) {
  return String(path).replace(/\\/g, '/');
}

// The deepest reported mount that holds the path, on whole path components
// ("/mnt/usb" holds "/mnt/usb/x" but not "/mnt/usb2/x"); null when none does.
export function profileHolding(path, profiles) {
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
