// The certificate vault: the stored certificates, each viewable, exportable as CSV and
// deletable, and the purge of the whole vault.

import { $, ids, setText } from './ids.js';
import { API, getJson, postApi, readJson, requestDownload, withIdQuery } from './api.js';
import { openCertViewerModal } from './cert_viewer.js';
import { showVaultCentralWaiting } from './central_record.js';
import { openModal } from './dialogs.js';
import { escapeHtml } from './format.js';
import { t, tn } from './i18n.js';
import { programText } from './program_texts.js';
import { playSound } from './sounds.js';
import { hideVaultCheck } from './vault_check.js';

export function openCertificatesModal() {
  playSound('click');
  setText(ids.vaultSummary, t('vault.loading', 'Loading certificate vault...'));
  hideVaultCheck();
  openModal(ids.modalCertificates);
  loadVaultCertificates();
}

// While the vault reads the files its index did not know (a first start after an
// upgrade or a restore), the list is shown as far as it goes and asked for again.
const INDEXING_RELOAD_MS = 1000;
let indexingReload = null;

export async function loadVaultCertificates(isReload = false) {
  clearTimeout(indexingReload);
  indexingReload = null;
  if (!isReload) setText(ids.vaultSummary, t('vault.scanning', 'Scanning certificate vault...'));
  try {
    const reply = await getJson(API.certificates + '?summary=1');
    const records = Array.isArray(reply.certificates) ? reply.certificates : [];
    let summary = tn('vault.found', records.length,
      { one: 'Found {n} certificate in audit vault.', other: 'Found {n} certificates in audit vault.' });
    if (reply.indexing === true) {
      summary += ' ' + t('vault.indexing', 'Still indexing the vault: {done} of {total} certificate file(s) read; the list grows until it is done.',
        { done: reply.indexed ?? 0, total: reply.indexing_total ?? 0 });
      if ($(ids.modalCertificates).style.display !== 'none') {
        indexingReload = setTimeout(() => loadVaultCertificates(true), INDEXING_RELOAD_MS);
      }
    }
    setText(ids.vaultSummary, summary);
    $(ids.vaultTable).hidden = records.length === 0;
    $(ids.vaultEmpty).hidden = records.length !== 0;
    $(ids.vaultBody).innerHTML = records.map(vaultRow).join('');
    showVaultCentralWaiting();
  } catch (error) {
    setText(ids.vaultSummary, t('vault.load_failed', 'Failed to load certificates: {message}', { message: error.message }));
  }
}

// The record's outcome as its certificate page shows it: a status the vault does not
// know is never drawn as a success.
function statusPill(status) {
  const text = String(status || '');
  // The record's own status word, as its certificate shows it.
  if (text === 'SUCCESS') return '<span class="vault-status ok record-value">✓ SUCCESS</span>';
  if (text === 'PARTIAL_FAILURE') return '<span class="vault-status warn record-value">⚠ PARTIAL_FAILURE</span>';
  return '<span class="vault-status bad record-value">✗ ' + escapeHtml(text || 'NO STATUS') + '</span>';
}

function vaultRow(record) {
  const id = escapeHtml(record.certificate_id);
  const items = record.total_items ?? 0;
  return '<tr>' +
    '<td><span class="cert-id record-value">' + id + '</span></td>' +
    // What the signed record says stays as it says it (its time, its standard).
    '<td class="record-value">' + escapeHtml(record.timestamp_completed || record.timestamp_started || 'N/A') + '</td>' +
    '<td>' + statusPill(record.sanitization_status) + '</td>' +
    '<td class="record-value">' + escapeHtml(record.sanitization_standard || record.algorithm_name || 'Standard') + '</td>' +
    '<td class="num">' + escapeHtml(String(items)) + '</td>' +
    '<td class="num">' + escapeHtml(record.total_size_formatted || '0 B') + '</td>' +
    '<td class="center"><span class="vault-actions">' +
    '<button type="button" class="mini-btn" data-action="viewVaultCertificate" data-arg="' + id + '">' + escapeHtml(t('vault.view', '👁️ View')) + '</button>' +
    '<button type="button" class="mini-btn" data-action="downloadVaultCsv" data-arg="' + id + '">' + escapeHtml(t('vault.csv', '📊 CSV')) + '</button>' +
    '<button type="button" class="mini-btn" data-action="downloadVaultSigned" data-arg="' + id + '" title="' + escapeHtml(t('vault.json_sig_title', 'The record and its signature')) + '">' + escapeHtml(t('vault.json_sig', '🔏 JSON + Sig')) + '</button>' +
    '<button type="button" class="mini-btn mini-danger" data-action="deleteVaultCertificate" data-arg="' + id + '" title="' + escapeHtml(t('vault.delete', 'Delete')) + '">🗑️</button>' +
    '</span></td></tr>';
}

export function viewVaultCertificate(id) {
  playSound('click');
  openCertViewerModal(id);
}

export function downloadVaultCsv(id) {
  playSound('click');
  requestDownload(withIdQuery(API.certificateCsv, id));
}

export async function deleteVaultCertificate(id) {
  if (!confirm(t('vault.confirm_delete', 'Are you sure you want to permanently wipe certificate {id} from the audit vault? This cannot be undone.', { id }))) return;
  playSound('click');
  try {
    const reply = await readJson(await postApi(API.certificatesDelete, { certificate_id: id }));
    if (reply.success) {
      loadVaultCertificates();
    } else {
      alert(programText(reply.error) || t('vault.delete_failed', 'Could not delete certificate record.'));
    }
  } catch (error) {
    alert(t('vault.delete_error', 'Error deleting certificate: {message}', { message: error.message }));
  }
}

export async function purgeAllCertificatesVault() {
  if (!confirm(t('vault.confirm_purge', 'CRITICAL WARNING: This will permanently shred and overwrite all compliance certificates and audit records in the vault.\n\n' +
    'Are you sure you want to destroy all audit history?'))) return;
  playSound('click');
  try {
    const reply = await readJson(await postApi(API.certificatesPurgeAll, {}));
    if (reply.success) {
      alert(tn('vault.purged', Number(reply.purged_count) || 0,
        { one: 'Vault wiped. {n} certificate record destroyed.', other: 'Vault wiped. {n} certificate records destroyed.' }));
      loadVaultCertificates();
    } else {
      alert(programText(reply.error) || t('vault.purge_failed', 'Failed to purge certificate vault.'));
    }
  } catch (error) {
    alert(t('vault.purge_error', 'Error purging certificate vault: {message}', { message: error.message }));
  }
}
