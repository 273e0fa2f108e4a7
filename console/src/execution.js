// The execution card: the SHRED confirmation, the start of a job, the running view fed
// by the status poll, cancel and dismiss. What a finished job shows is job_outcome.js.

import { $, ids, setText } from './ids.js';
import { API, getJson, postApi, readJsonOrEmpty, requestDownload } from './api.js';
import { hideModal, openModal, setStatusBarText } from './dialogs.js';
import { fileSummary, formatBytes, formatTimeDuration, rateText } from './format.js';
import { t, tn } from './i18n.js';
import { finishJobView, setProgress, showJobOutcome, showJobStage } from './job_outcome.js';
import { programText } from './program_texts.js';
import { selectedItems } from './queue.js';
import { playSound } from './sounds.js';
import { followUpWipeChosen, renderConfirmReach } from './storage_reach.js';
import { state } from './store.js';

export function confirmAndShred() {
  const selected = selectedItems();
  if (selected.length === 0) {
    alert(t('exec.nothing_selected', 'The shred queue has no items selected. Please select items to shred first.'));
    return;
  }
  playSound('warning');
  setText(ids.confirmCount, targetsText(selected.length));
  setText(ids.confirmSize, fileSummaryText(selected));
  renderConfirmReach(selected);
  renderConfirmMounts(selected);
  $(ids.confirmInput).value = '';
  $(ids.confirmError).hidden = true;
  openModal(ids.modalConfirm);
  setTimeout(() => $(ids.confirmInput).focus(), 50);
}

export function targetsText(n) {
  return tn('count.targets', n, { one: '{n} queued target', other: '{n} queued targets' });
}

// "1.50 GB in 6 files": what the queued targets hold, a folder by its contents.
export function fileSummaryText(items) {
  const summary = fileSummary(items);
  const values = { size: formatBytes(summary.bytes),
    files: tn('count.files', summary.files, { one: '{n} file', other: '{n} files' }) };
  return summary.partial ? t('count.size_in_files_partial', 'at least {size} in at least {files}', values)
    : t('count.size_in_files', '{size} in {files}', values);
}

// What is mounted inside a queued folder (a share, a stick, a bind mount) is left
// untouched by the job and was not counted by the scan: say so before SHRED.
function renderConfirmMounts(selected) {
  const mounts = selected.flatMap((item) => (Array.isArray(item.content_mounts) ? item.content_mounts : []));
  const box = $(ids.confirmMounts);
  box.textContent = mounts.length === 0 ? ''
    : '⚠️ ' + t('confirm.mounts', 'Other file systems are mounted inside the selection. They are left untouched and are not counted above:')
      + '\n' + mounts.join('\n');
  box.hidden = mounts.length === 0;
}

export function showRunningView(keepIdleBar) {
  state.isShredding = true;
  state.certificateDownloaded = false;
  // The last job's certificate link would lead nowhere once this job starts.
  $(ids.sbCertBtn).hidden = true;
  showJobOutcome(null);
  showJobStage([]);
  $(ids.progressPanel).classList.remove('outcome-warning', 'outcome-success');
  $(ids.progressFill).style.width = '0%';
  setText(ids.progressPct, '0%');
  setText(ids.progressTime, t('exec.calculating', '⏱️ Calculating estimated completion time...'));
  setText(ids.progressSpeed, '');
  $(ids.execIdle).hidden = !keepIdleBar;
  $(ids.progressPanel).hidden = false;
  $(ids.btnExecute).disabled = true;
  resetCancelButton();
  $(ids.btnCancel).hidden = false;
  for (const id of [ids.btnViewCert, ids.btnSavePdf, ids.btnDownloadCert, ids.btnDismiss]) $(id).hidden = true;
  showCertificateWarning(null);
}

// The vault could not store the certificate: say so, and offer the file itself
// (the server still serves it from memory) so the proof can be kept elsewhere.
function showCertificateWarning(status) {
  const warning = status ? String(status.certificate_warning || '') : '';
  const box = $(ids.certWarning);
  box.textContent = warning ? '⚠️ ' + warning : '';
  box.hidden = !warning;
  $(ids.btnDownloadCert).hidden = !(status && status.has_certificate && status.certificate_stored === false && warning);
}

export function downloadUnstoredCertificate() {
  playSound('click');
  requestDownload(API.certificateDownload);
}

export function restoreIdleUI() {
  state.isShredding = false;
  $(ids.execIdle).hidden = false;
  $(ids.progressPanel).hidden = true;
  $(ids.btnExecute).disabled = selectedItems().length === 0;
}

export async function executeConfirmedShred() {
  const input = $(ids.confirmInput);
  if (input.value.trim() !== 'SHRED') {
    const error = $(ids.confirmError);
    error.textContent = t('confirm.wrong_word', 'Vorn Shredder: Please enter SHRED in CAPITAL letters only to confirm permanent destruction.');
    error.hidden = false;
    input.focus();
    return;
  }
  const selected = selectedItems();
  if (selected.length === 0) {
    alert(t('exec.no_items', 'No items selected.'));
    return;
  }
  hideModal(ids.modalConfirm);
  playSound('click');
  const body = {
    paths: selected.map((item) => item.path),
    algorithm: state.currentAlgorithm,
    wipe_slack: $(ids.chkSlack).checked,
    obfuscate: $(ids.chkObfuscate).checked,
    verify: $(ids.chkVerify).checked,
    issue_trim: $(ids.chkTrim).checked,
    follow_up_wipe: followUpWipeChosen(),
  };
  const pins = selected.filter((item) => item.pin).map((item) => item.pin);
  if (pins.length > 0) body.pins = pins;
  state.jobKind = 'shred';
  state.jobPaths = body.paths.slice();
  showRunningView(false);
  try {
    const response = await postApi(API.shred, body);
    if (!response.ok) {
      const reply = await readJsonOrEmpty(response);
      restoreIdleUI();
      alert(reply.error ? programText(reply.error) : t('exec.start_failed', 'Failed to start sanitization.'));
      return;
    }
    startStatusPolling();
  } catch (error) {
    console.error('Start shred failed:', error);
    restoreIdleUI();
    alert(t('common.network_error', 'Network error: {message}', { message: error.message }));
  }
}

export function startStatusPolling() {
  if (state.pollTimer) clearInterval(state.pollTimer);
  const timer = setInterval(() => pollStatus(timer), 400);
  state.pollTimer = timer;
}

// A job this page did not start (the command line's, or another window's) is shown as
// it runs, like one started here.
const JOB_KINDS = { shred: 'shred', free_space: 'freespace', volume_wipe: 'volume' };

export function watchForOtherJobs() {
  setInterval(async () => {
    if (state.isShredding || state.pollTimer) return;
    let status;
    try {
      status = await getJson(API.status + '?watch=idle');
    } catch (error) {
      return;
    }
    if (!status.is_running || state.isShredding || state.pollTimer) return;
    state.jobKind = JOB_KINDS[status.job_kind] || 'shred';
    state.jobPaths = [];
    showRunningView(false);
    startStatusPolling();
  }, 2000);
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
  const text = programText(status.current_status || '');
  setText(ids.progressStatus, text || t('exec.sanitizing', 'Sanitizing...'));
  setStatusBarText(text);
  setText(ids.sysStatusText, status.is_running ? text || t('exec.sanitizing', 'Sanitizing...') : t('status.system_ready', 'System Ready'));
  if (status.is_running) {
    showRunningFigures(status);
    return;
  }
  stopStatusPolling();
  // The running stage's line goes with the running figures; the end view gives its own.
  showJobStage([]);
  state.isShredding = false;
  $(ids.execIdle).hidden = false;
  $(ids.btnExecute).disabled = true;
  $(ids.btnCancel).hidden = true;
  resetCancelButton();
  showCertificateWarning(status);
  // Dismiss appears with the finished figures, never beside the running ones.
  try {
    await finishJobView(status);
  } finally {
    $(ids.btnDismiss).hidden = false;
  }
}

// Within a job the bar follows the overwrite bytes, so it moves inside one large
// file; speed and time left come from the bytes written since the start.
function showRunningFigures(status) {
  if (status.stage === 'follow_up_wipe') {
    showFollowUpFigures(status);
    return;
  }
  showJobStage([]);
  const total = Number(status.work_bytes_total) || 0;
  const done = Math.min(Number(status.work_bytes_done) || 0, total);
  const elapsed = Number(status.elapsed_seconds) || 0;
  if (total <= 0) {
    setProgress(Number(status.progress_pct) || 0);
    setText(ids.progressTime, t('exec.calculating', '⏱️ Calculating estimated completion time...'));
    setText(ids.progressSpeed, '');
    return;
  }
  setProgress((done / total) * 100);
  const speed = elapsed > 0 ? done / elapsed : 0;
  setText(ids.progressSpeed, speed > 0 ? rateText(speed) : '');
  if (speed > 0 && done > 0) {
    setText(ids.progressTime, t('exec.remaining', '⏱️ About {time} remaining ({done} of {total} written)', {
      time: formatTimeDuration(Math.max(1, (total - done) / speed)), done: formatBytes(done), total: formatBytes(total) }));
  } else {
    setText(ids.progressTime, t('exec.calculating', '⏱️ Calculating estimated completion time...'));
  }
}

// The follow-up wipe runs after every overwrite is done: the bar and the line show its
// own bytes of the volume's free space, not the finished overwrite figures.
function showFollowUpFigures(status) {
  const done = Number(status.stage_bytes_done) || 0;
  const total = Number(status.stage_bytes_total) || 0;
  const values = { volume: String(status.stage_volume || ''), done: formatBytes(done), total: formatBytes(total) };
  const line = total > 0
    ? t('stage.follow_up_running', '🧹 Last stage, the follow-up wipe of the free space of {volume}: {done} of {total} written', values)
    : t('stage.follow_up_running_open', '🧹 Last stage, the follow-up wipe of the free space of {volume}: {done} written', values);
  showJobStage([line]);
  setText(ids.progressStatus, line);
  setStatusBarText(line);
  setText(ids.sysStatusText, line);
  setProgress(total > 0 ? Math.min(100, (done / total) * 100) : 0);
  setText(ids.progressTime, t('stage.follow_up_time', '⏱️ Every item is overwritten; the free space is being filled.'));
  setText(ids.progressSpeed, '');
}

function resetCancelButton() {
  const button = $(ids.btnCancel);
  button.textContent = t('exec.cancel', 'Cancel Operation');
  button.disabled = false;
  button.style.opacity = '1';
}

export async function cancelShred() {
  playSound('click');
  const button = $(ids.btnCancel);
  button.textContent = t('exec.cancelling', 'Cancelling...');
  button.disabled = true;
  button.style.opacity = '0.6';
  try {
    await postApi(API.cancel, {});
  } catch (error) {
    console.error('Cancellation error:', error);
  }
}

export function dismissProgress() {
  playSound('click');
  $(ids.progressPanel).hidden = true;
  $(ids.execIdle).hidden = false;
  $(ids.progressFill).style.width = '0%';
  setText(ids.progressPct, '0%');
}
