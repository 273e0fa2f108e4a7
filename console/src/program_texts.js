// The program's own texts (safety refusals, item results) in the console's language. The
// program keeps them in English, as its certificates store them; each one known here is a
// template whose {placeholders} are filled from the text; any other is shown as sent.

import { t } from './i18n.js';

// Key, English and, where only the start of a text is translated (its detail says no more
// than the key's text), the template the program's text is matched against. A {reason} is
// itself a program text and is translated in turn; other placeholders (paths, drive
// letters, counts) are kept as they came.
export const PROGRAM_TEXTS = [
  ['program.empty_path', 'Target path cannot be empty.'],
  ['program.raw_device', 'CRITICAL PROTECTION: Cannot shred raw volume GUID or physical drive device. Operation refused.'],
  ['program.system_root', 'CRITICAL PROTECTION: Cannot shred system root directory (/). Operation refused.'],
  ['program.nul_in_path', 'REFUSED: Path contains a NUL character, which no file name can hold. Operation refused.'],
  ['program.windows_users_root', 'REFUSED: Target is Windows Users directory root. Select specific files or folders inside.'],
  ['program.boot_drive', 'CRITICAL PROTECTION: Cannot shred active system boot drive ({drive}). Operation refused.'],
  ['program.root_drive', 'CRITICAL PROTECTION: Cannot shred root drive ({drive}). Operation refused.'],
  ['program.windows_folder', "REFUSED: Path is inside protected Windows system folder '{folder}'. Operation refused."],
  ['program.home_root', "REFUSED: Target is the root of the users' home folders (/home). Select specific files or folders inside."],
  ['program.system_folder', "REFUSED: Path is inside protected system folder '{folder}'. Operation refused."],
  ['program.profile_root', "REFUSED: Target is user profile directory root '{folder}'. Select specific files or folders inside."],
  ['program.too_many_paths', 'Refused: a job holds at most {max} paths; this one has {count}.'],
  ['program.not_named', "Refused: the path must end in the name of a file or folder, not '.' or '..'."],
  ['program.not_found', 'Target not found: nothing exists at this path.'],
  ['program.not_as_scanned', 'Left untouched: it is no longer the entry the scan found (moved, replaced or reached through a link since).'],
  ['program.moved_during_job', 'Left untouched: it or a folder holding it was moved, replaced or removed during the job.'],
  ['program.mounted_inside', 'Left untouched: another file system is mounted here inside the selection ({where}).'],
  ['program.folder_unopenable', 'Left untouched: the folder holding it cannot be opened: {reason}'],
  ['program.lookup_failed', 'Left untouched: it cannot be looked up: {reason}'],
  ['program.work_list_unreadable', "Left untouched: its entry could not be read back from the job's work list: {reason}"],
  ['program.hardlink', 'Hardlink reference safely unlinked to protect shared inode.'],
  ['program.hardlink_kept', 'Hardlink reference safely unlinked to protect shared inode. Its content was not overwritten: it remains under {count} other name(s) on this volume until every one is deleted.'],
  ['program.symlink', 'Symbolic link removed; the file it points to was left untouched.'],
  ['program.cancelled_overwrite', 'Cancelled during overwrite: file left partly overwritten.'],
  ['program.skipped_cancel', 'Skipped: job cancelled by operator.'],
  ['program.verification_failed', 'Read-back verification failed: Sector pattern does not match expected overwrite data.'],
  ['program.folder_not_removed', 'Failed to remove directory (folder not empty or permission denied).'],
  ['program.file_not_deleted', 'Failed to delete file after overwrite passes.'],
  ['program.not_flushed', 'Overwritten and deleted, but the folder could not be flushed, so the deletion may not survive a crash or a power cut: {reason}'],
  ['program.interrupted_overwrite', 'Interrupted during overwrite: partly overwritten.'],
  ['program.interrupted_folder', 'Interrupted: the folder was not removed.'],
  ['program.not_reached', 'Not reached: the job was interrupted before this item.'],
  ['program.open_for_writing', 'Cannot open file for writing: {reason}'],
  ['program.cannot_read_folder', 'Cannot read folder {folder}: {reason}'],
  ['program.write_failed', 'Write pass failed: pass {pass} of {passes} at offset {offset} of {length}: {reason}'],
  ['program.seek_failed', 'Seek failed: before pass {pass} of {passes}: {reason}'],
  ['program.flush_failed', 'Flush failed: after pass {pass} of {passes} ({bytes} bytes written): {reason}'],
  ['program.random_failed', 'the random generator failed'],
  ['program.remove_link_failed', 'Failed to remove symbolic link: {reason}'],
  ['program.remove_failed', 'Failed to remove: {reason}'],
  ['program.unlink_hardlink_failed', 'Failed to unlink hardlink: {reason}'],
  ['program.open_folder_failed', 'Cannot open folder: {reason}'],
  ['program.io_error', 'Input/output error'],
  ['program.invalid_argument', 'Invalid argument'],
  ['program.folder_not_empty', 'Directory not empty'],
  ['program.not_permitted_because', 'Operation not permitted: {reason}'],
  ['program.entry_immutable', 'the entry is marked immutable (chattr +i); root can clear that with chattr -i'],
  ['program.folder_immutable', 'the folder holding it is marked immutable (chattr +i); root can clear that with chattr -i'],
  ['program.entry_append_only', 'the entry is marked append-only (chattr +a); root can clear that with chattr -a'],
  ['program.folder_append_only', 'the folder holding it is marked append-only (chattr +a); root can clear that with chattr -a'],
  ['program.not_permitted', 'Operation not permitted'],
  ['program.permission_denied', 'Permission denied'],
  ['program.permission_denied_lower', 'permission denied'],
  ['program.no_such_file', 'No such file or directory'],
  ['program.read_only_fs', 'Read-only file system'],
  ['program.no_space', 'No space left on device'],
  // Why a volume cannot be wiped.
  ['volume.reason_system', 'Holds the operating system (/).'],
  ['volume.reason_home', 'Holds your home folder ({folder}).'],
  ['volume.reason_network', 'Network share: only drives attached to this computer can be wiped here.', 'Network share: {detail}'],
  ['volume.reason_read_only', 'Mounted read-only: nothing on it can be overwritten.', 'Mounted read-only: {detail}'],
  ['volume.reason_data', "Holds this program's data folder (its certificates and settings); it cannot wipe itself.",
    "Holds this program's data folder {detail}"],
  ['volume.reason_part', 'Only the folder {folder} of this file system is mounted here; wiping it would not clear the volume.',
    'Only the folder {folder} of this file system is mounted here; {detail}'],
  ['volume.reason_image', 'Holds the image file {image}, a volume inside it: {reason}'],
  ['browser.no_desktop', 'No desktop session: native file dialogs are unavailable.'],
  // Why the privacy cleaner leaves an item alone.
  ['privacy.reason_other_user', 'Holds files of another user.'],
  ['privacy.reason_running', '{browser} is running: close it to clear its cache.'],
  // What a privacy scan says of itself: cut short at its budget, names left out, or both.
  ['privacy.notice_cut_short', 'The scan stopped at its limit ({seconds} s, {entries} entries or {items} items): more residue may exist. Clear these and scan again.'],
  ['privacy.notice_cut_short_and', 'The scan stopped at its limit ({seconds} s, {entries} entries or {items} items): more residue may exist. Clear these and scan again. {reason}'],
  ['privacy.notice_not_utf8', '{count} item(s) whose names are not valid UTF-8 were left out: they cannot be named exactly here. Rename them, or remove them with a file manager.'],
  // The job's status line.
  ['status.ready', 'Ready'],
  ['status.shredding', 'Shredding in progress...'],
  ['status.shredding_item', 'Shredding: {name}'],
  ['status.wiping_free', 'Wiping unallocated free space...'],
  ['status.volume_starting', 'Volume sanitization starting...'],
  ['status.volume_refused', 'Volume sanitization refused: {reason}'],
  ['status.complete', 'Sanitization complete.'],
  ['status.cancelled', 'Sanitization cancelled.'],
  ['status.volume_complete', 'Volume sanitization complete.'],
  ['status.volume_cancelled', 'Volume sanitization cancelled.'],
  ['status.not_stored', '{reason} The certificate could not be stored: download it now.'],
  ['status.fill_part', 'Wiping free space (Part {part})...'],
  ['status.fill_part_device', 'Wiping {device} free space (Part {part})...'],
  ['status.follow_up', 'Wiping free space of {where} so the freed blocks are overwritten...'],
  ['status.fill_complete', 'Free disk space sanitization complete.'],
  ['status.fill_complete_device', '{device} free disk space sanitization complete.'],
  ['status.fill_cancelled', 'Free disk space sanitization cancelled; the free space was only partly overwritten.'],
  ['status.fill_cancelled_device', '{device} free disk space sanitization cancelled; the free space was only partly overwritten.'],
  ['status.step_files', 'Step 1 of 3, files: {reason}'],
  ['status.step_free', 'Step 2 of 3, free space: {reason}'],
  ['status.step_trim', 'Step 3 of 3, TRIM: {reason}'],
  ['status.listing_volume', 'listing the volume...'],
  ['status.starting', 'starting...'],
  ['status.asking_trim', 'asking the drive to discard the freed blocks...'],
];

function templatePattern(template) {
  const names = [];
  const source = template.split(/(\{\w+\})/).map((piece) => {
    const name = /^\{(\w+)\}$/.exec(piece);
    if (!name) return piece.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    names.push(name[1]);
    return '([\\s\\S]+?)';
  }).join('');
  return { pattern: new RegExp('^' + source + '$'), names };
}

const compiled = PROGRAM_TEXTS.map(([key, english, matched]) => Object.assign({ key, english }, templatePattern(matched || english)));

// `text` in the console's language when it is one of the program's texts we know, else as it came.
export function programText(text) {
  if (typeof text !== 'string' || text === '') return text;
  const trimmed = text.trim();
  for (const entry of compiled) {
    const found = entry.pattern.exec(trimmed);
    if (!found) continue;
    const values = {};
    entry.names.forEach((name, i) => {
      values[name] = name === 'reason' ? programText(found[i + 1]) : found[i + 1];
    });
    return t(entry.key, entry.english, values);
  }
  return text;
}
