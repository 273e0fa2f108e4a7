// The finished view follows the certificate, not the end of polling: a job with a
// failed item or a cancel ends in a warning that names the counts, and what was not
// destroyed stays queued with its error.

import { $, ids, setText } from './ids.js';
import { API, getJson, postApi, readJson } from './api.js';
import { setStatusBarText } from './dialogs.js';
import { formatTimeDuration, samePath } from './format.js';
import { t } from './i18n.js';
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

// What the job really did, from its certificate (counts) and the status (cancel).
function shredOutcome(certificate, status) {
  const duration = formatTimeDuration(status.elapsed_seconds);
  const cancelled = /cancel/i.test(String(status.current_status || ''));
  if (!certificate) {
    return { ok: false, pct: 0, headline: t('outcome.head_unconfirmed', '⚠️ Outcome unconfirmed'),
      title: t('outcome.no_certificate', '⚠️ Job ended in {duration} without a readable certificate', { duration }),
      detail: t('outcome.unconfirmed', 'The outcome could not be confirmed. Targets that are still on disk stay in the queue.') };
  }
  const total = Number(certificate.total_items) || 0;
  const destroyed = Number(certificate.successful_items) || 0;
  const failed = Number(certificate.failed_items) || Math.max(0, total - destroyed);
  const pct = total > 0 ? (destroyed / total) * 100 : 0;
  if (!cancelled && failed === 0 && total > 0) {
    return { ok: true, pct: 100, headline: status.current_status || t('outcome.head_success', 'Sanitization complete.'),
      title: t('outcome.completed', '✓ Operation completed in {duration}', { duration }),
      detail: t('outcome.destroyed', '{done} of {total} item(s) destroyed.', { done: destroyed, total }) };
  }
  const counts = t('outcome.counts', '{done} of {total} item(s) destroyed, {failed} failed or not reached.',
    { done: destroyed, total, failed });
  // The first words say what happened; the line below gives the time and the counts.
  const headline = cancelled
    ? t('outcome.head_cancelled', '⚠️ Cancelled: {done} of {total} item(s) destroyed', { done: destroyed, total })
    : destroyed === 0
      ? t('outcome.head_failed', '✗ Failed: none of the {total} item(s) was destroyed', { total })
      : t('outcome.head_partial', '⚠️ Partly done: {done} of {total} item(s) destroyed', { done: destroyed, total });
  return { ok: false, failed: !cancelled && destroyed === 0, pct, headline,
    title: (cancelled ? t('outcome.cancelled', '⚠️ Cancelled after {duration}', { duration })
      : t('outcome.failures', '⚠️ Finished with failures in {duration}', { duration })) + ': ' + counts,
    detail: total === 0 ? t('outcome.nothing', 'Nothing was destroyed.')
      : t('outcome.kept', 'Items that were not destroyed stay in the queue with their error.') + ' ' +
        (certificate.compliance_statement || '') };
}

function freeSpaceOutcome(status) {
  const text = String(status.current_status || '');
  const ok = !/cancel|fail|error/i.test(text);
  return { ok, pct: ok ? 100 : Number(status.progress_pct) || 0, headline: text,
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
