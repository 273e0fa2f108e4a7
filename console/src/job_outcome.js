// The finished view follows the certificate, not the end of polling: a job with a
// failed item or a cancel ends in a warning that names the counts, and what was not
// destroyed stays queued with its error.

import { $, ids, setText } from './ids.js';
import { API, getJson, postApi, readJson } from './api.js';
import { setStatusBarText } from './dialogs.js';
import { formatBytes, formatTimeDuration, isFollowUpWipeItem, recordCounts, samePath } from './format.js';
import { t, tn } from './i18n.js';
import { updateQueueTable } from './queue.js';
import { playSound } from './sounds.js';
import { state } from './store.js';

export function setProgress(pct) {
  const shown = Math.max(0, Math.min(100, Math.round(pct)));
  setText(ids.progressPct, shown + '%');
  $(ids.progressFill).style.width = shown + '%';
}

async function fetchLastCertificate() {
  try {
    return await getJson(API.certificateJson);
  } catch (error) {
    console.error('Could not read the certificate:', error);
    return null;
  }
}

export function showJobOutcome(outcome) {
  const box = $(ids.jobOutcome);
  const panel = $(ids.progressPanel);
  panel.classList.remove('outcome-warning', 'outcome-success', 'outcome-failed');
  if (!outcome) {
    box.hidden = true;
    box.textContent = '';
    return;
  }
  panel.classList.add(outcome.ok ? 'outcome-success' : 'outcome-warning');
  if (outcome.failed) panel.classList.add('outcome-failed');
  box.className = outcome.ok ? 'job-outcome ok' : 'job-outcome warn';
  box.textContent = outcome.detail;
  box.hidden = !outcome.detail;
}

// "5 of 6 files and 2 of 2 folders": what the record lists, by kind, so the figure
// says what it counts (a queued folder stands for itself and all it holds).
export function assetCountsText(counts) {
  const parts = [];
  if (counts.files > 0 || (counts.folders === 0 && counts.others === 0)) {
    parts.push(tn('count.files_of', counts.files, { one: '{done} of {n} file', other: '{done} of {n} files' }, { done: counts.filesDone }));
  }
  if (counts.folders > 0) {
    parts.push(tn('count.folders_of', counts.folders, { one: '{done} of {n} folder', other: '{done} of {n} folders' }, { done: counts.foldersDone }));
  }
  if (counts.others > 0) {
    parts.push(tn('count.others_of', counts.others, { one: '{done} of {n} other entry', other: '{done} of {n} other entries' }, { done: counts.othersDone }));
  }
  return parts.reduce((text, part) => (text === '' ? part : t('count.and', '{a} and {b}', { a: text, b: part })), '');
}

// The follow-up wipe's own line: its volume, the bytes written and how it ended.
function stageLines(stages) {
  return stages.map((row) => {
    const values = { volume: row.path, bytes: formatBytes(Number(row.size_bytes) || 0) };
    return row.status === 'SUCCESS'
      ? t('stage.follow_up_done', '🧹 Follow-up wipe of the free space of {volume}: {bytes} written, completed.', values)
      : t('stage.follow_up_failed', '🧹 Follow-up wipe of the free space of {volume}: {bytes} written, not completed.', values);
  });
}

export function showJobStage(lines) {
  const box = $(ids.jobStage);
  box.textContent = lines.join('\n');
  box.hidden = lines.length === 0;
}

// What the job really did, from its certificate (counts) and the status (cancel).
function shredOutcome(certificate, status) {
  const duration = formatTimeDuration(status.elapsed_seconds);
  const cancelled = /cancel/i.test(String(status.current_status || ''));
  if (!certificate) {
    return { ok: false, pct: 0, stages: [], headline: t('outcome.head_unconfirmed', '⚠️ Outcome unconfirmed'),
      title: t('outcome.no_certificate', '⚠️ Job ended in {duration} without a readable certificate', { duration }),
      detail: t('outcome.unconfirmed', 'The outcome could not be confirmed. Targets that are still on disk stay in the queue.') };
  }
  const counts = recordCounts(Array.isArray(certificate.items) ? certificate.items : []);
  const total = counts.files + counts.folders + counts.others;
  const destroyed = counts.filesDone + counts.foldersDone + counts.othersDone;
  const stagesFailed = counts.stages.filter((row) => row.status !== 'SUCCESS').length;
  const failed = total - destroyed;
  const assets = assetCountsText(counts);
  const stages = stageLines(counts.stages);
  const pct = total > 0 ? (destroyed / total) * 100 : 0;
  if (!cancelled && failed === 0 && stagesFailed === 0 && total > 0) {
    return { ok: true, pct: 100, stages, headline: status.current_status || t('outcome.head_success', 'Sanitization complete.'),
      title: t('outcome.completed', '✓ Operation completed in {duration}', { duration }),
      detail: t('outcome.destroyed_assets', 'Destroyed: {assets}.', { assets }) };
  }
  const countsText = t('outcome.counts_assets', 'Destroyed: {assets}; {failed} failed or not reached.', { assets, failed });
  // The first words say what happened; the line below gives the time and the counts.
  const headline = cancelled
    ? t('outcome.head_cancelled_assets', '⚠️ Cancelled: {assets} destroyed', { assets })
    : destroyed === 0
      ? t('outcome.head_failed_assets', '✗ Failed: {assets} destroyed', { assets })
      : t('outcome.head_partial_assets', '⚠️ Partly done: {assets} destroyed', { assets });
  return { ok: false, failed: !cancelled && destroyed === 0, pct, headline, stages,
    title: (cancelled ? t('outcome.cancelled', '⚠️ Cancelled after {duration}', { duration })
      : t('outcome.failures', '⚠️ Finished with failures in {duration}', { duration })) + ': ' + countsText,
    detail: total === 0 ? t('outcome.nothing', 'Nothing was destroyed.')
      : t('outcome.kept', 'Items that were not destroyed stay in the queue with their error.') + ' ' +
        (certificate.compliance_statement || '') };
}

function freeSpaceOutcome(status) {
  const text = String(status.current_status || '');
  const ok = !/cancel|fail|error/i.test(text);
  return { ok, stages: [], pct: ok ? 100 : Number(status.progress_pct) || 0, headline: text,
    title: ok ? t('outcome.completed', '✓ Operation completed in {duration}', { duration: formatTimeDuration(status.elapsed_seconds) })
      : t('outcome.ended', '⚠️ Ended after {duration}', { duration: formatTimeDuration(status.elapsed_seconds) }),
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
    const record = records.find((entry) => !isFollowUpWipeItem(entry) && samePath(entry.path, item.path));
    if (!record) {
      unknown.push(item);
    } else if (record.status !== 'SUCCESS') {
      keep.push(Object.assign(item, { statusKey: 'failed', status: String(record.error || t('outcome.item_failed', 'Failed')), selected: true }));
    }
  }
  if (unknown.length > 0) {
    try {
      const reply = await readJson(await postApi(API.scan, { paths: unknown.map((item) => item.path) }));
      const onDisk = new Set((reply.items || []).filter((entry) => entry.exists !== false).map((entry) => entry.path));
      for (const item of unknown) {
        if (onDisk.has(item.path)) keep.push(Object.assign(item, { statusKey: 'failed', status: t('outcome.still_on_disk', 'Not destroyed: still on disk'), selected: true }));
      }
    } catch (error) {
      console.error('Scan failed:', error);
      for (const item of unknown) keep.push(Object.assign(item, { statusKey: 'failed', status: t('outcome.item_unknown', 'Outcome unknown'), selected: true }));
    }
  }
  state.queue = state.queue.filter((item) => keep.includes(item));
}

export async function finishJobView(status) {
  const isShred = state.jobKind !== 'freespace';
  const certificate = isShred && status.has_certificate ? await fetchLastCertificate() : null;
  const outcome = isShred ? shredOutcome(certificate, status) : freeSpaceOutcome(status);
  setProgress(outcome.pct);
  if (outcome.headline) {
    setText(ids.progressStatus, outcome.headline);
    setStatusBarText(outcome.headline);
  }
  setText(ids.progressTime, outcome.title);
  setText(ids.progressSpeed, '');
  showJobStage(outcome.stages);
  showJobOutcome(outcome);
  playSound(outcome.ok ? 'complete' : 'warning');
  if (status.has_certificate && isShred) {
    $(ids.btnViewCert).hidden = false;
    $(ids.btnSavePdf).hidden = false;
    $(ids.sbCertBtn).hidden = false;
    const link = $(ids.sbCertBtn).querySelector('a');
    // The key goes with the text, so a change of language keeps the outcome.
    link.dataset.i18n = outcome.ok ? 'status.cert_ready' : 'status.cert_exceptions';
    link.textContent = outcome.ok ? t('status.cert_ready', '📜 Official Certificate Ready')
      : t('status.cert_exceptions', '📜 Certificate Ready (with exceptions)');
    link.classList.toggle('cert-link-warn', !outcome.ok);
  }
  if (isShred) await settleQueueAfterJob(certificate);
  state.jobPaths = [];
  updateQueueTable();
  // The figures of the finished job stay on screen until dismissed or replaced.
  $(ids.progressPanel).hidden = false;
}
