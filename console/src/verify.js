// Signed certificates in the console: checking a certificate someone hands in (its JSON
// file with the .sig, or a saved HTML page), the keys of other installations this one
// trusts, and this installation's own key in the settings.

import { $, ids, setText } from './ids.js';
import { API, getJson, postApi, readJsonOrEmpty, requestDownload, withIdQuery } from './api.js';
import { openModal } from './dialogs.js';
import { escapeHtml } from './format.js';
import { t } from './i18n.js';
import { playSound } from './sounds.js';

export function openVerifyModal() {
  playSound('click');
  $(ids.verifyResult).hidden = true;
  $(ids.verifyFiles).value = '';
  setText(ids.trustedKeyFeedback, '');
  openModal(ids.modalVerify);
  loadTrustedKeys();
}

// The vault file and its signature: the pair an auditor checks.
export function downloadVaultSigned(id) {
  playSound('click');
  requestDownload(withIdQuery(API.certificateFile, id));
  requestDownload(withIdQuery(API.certificateSignature, id));
}

export function downloadPublicKey() {
  playSound('click');
  requestDownload(API.signingKeyDownload);
}

// A saved page wins; otherwise the .json file and the .sig file that came with it.
async function verificationRequest(files) {
  const list = Array.from(files);
  const page = list.find((file) => /\.html?$/i.test(file.name));
  if (page) return { html_text: await page.text() };
  const record = list.find((file) => /\.json$/i.test(file.name));
  if (!record) return null;
  const signature = list.find((file) => /\.sig$/i.test(file.name));
  return { json_text: await record.text(), signature_text: signature ? await signature.text() : '' };
}

export async function verifyFiles(files) {
  const body = await verificationRequest(files || []);
  if (!body) {
    showVerifyMessage(t('verify.choose', 'Choose a certificate\'s .json file together with its .sig file, or a saved HTML certificate.'));
    return;
  }
  showVerifyMessage(t('verify.checking', 'Checking...'));
  try {
    const response = await postApi(API.certificatesVerify, body);
    const reply = await readJsonOrEmpty(response);
    if (!response.ok) {
      showVerifyMessage(reply.error || t('verify.http_failed', 'The certificate could not be checked (HTTP {status}).', { status: response.status }));
      return;
    }
    renderReport(reply);
    playSound(reply.valid ? 'complete' : 'warning');
  } catch (error) {
    showVerifyMessage(t('verify.failed', 'The certificate could not be checked: {message}', { message: error.message }));
  }
}

function showVerifyMessage(text) {
  const box = $(ids.verifyResult);
  box.className = 'verify-result';
  box.textContent = text;
  box.hidden = false;
}

// What the record itself says, whatever the verdict: a page may show something else.
function recordSays(record) {
  if (!record || typeof record !== 'object') return '';
  const text = t('verify.record_says',
    'The record says: {status}; {items} item(s), {ok} destroyed, {failed} failed; {method} ({standard}); from {started} to {completed}; operator {operator}.',
    {
      status: record.sanitization_status, items: record.total_items, ok: record.successful_items,
      failed: record.failed_items, method: record.algorithm_name, standard: record.sanitization_standard,
      started: record.timestamp_started, completed: record.timestamp_completed, operator: record.operator,
    });
  return '<div class="verify-record">' + escapeHtml(text) + '</div>';
}

function renderReport(report) {
  const box = $(ids.verifyResult);
  const checks = Array.isArray(report.checks) ? report.checks : [];
  const who = report.signed_by
    ? escapeHtml(t('verify.signed_by', 'Signed by {signer} (key {key}).',
      { signer: report.signed_by, key: report.key_fingerprint_grouped || '' }))
    : report.record_missing ? escapeHtml(t('verify.record_missing_hint', 'Verify the JSON file with its .sig file.'))
    : escapeHtml(t('verify.not_signed', 'Not signed by any key this installation trusts.'));
  box.className = 'verify-result ' + (report.valid ? 'verify-valid' : 'verify-invalid');
  // A big certificate's page names its record without carrying it: nothing was found wrong,
  // but nothing could be checked either.
  const verdict = report.valid ? t('verify.valid', '✓ Authentic and consistent')
    : report.record_missing ? t('verify.record_missing', 'ⓘ Not checked: this page does not carry its record')
    : t('verify.invalid', '✗ Not verified');
  box.innerHTML =
    '<div class="verify-verdict">' + escapeHtml(verdict) + '</div>' + recordSays(report.record) +
    '<div class="verify-who">' + (report.certificate_id ? escapeHtml(t('verify.certificate', 'Certificate {id}.', { id: report.certificate_id })) + ' ' : '') +
    who + '</div><ul class="verify-checks">' +
    checks.map((check) => '<li class="' + (check.passed ? 'check-pass' : 'check-fail') + '"><strong>' +
      (check.passed ? '✓ ' : '✗ ') + escapeHtml(check.name) + '</strong>: ' + escapeHtml(check.detail) + '</li>').join('') +
    '</ul>';
  box.hidden = false;
}

export function setupVerifyDrop() {
  const zone = $(ids.verifyDrop);
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.stopPropagation();
    zone.classList.add('drag-over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('drag-over'));
  zone.addEventListener('drop', (event) => {
    // The page's own drop queues files for shredding; a certificate dropped here is only read.
    event.preventDefault();
    event.stopPropagation();
    zone.classList.remove('drag-over');
    verifyFiles(event.dataTransfer ? event.dataTransfer.files : []);
  });
  $(ids.verifyFiles).addEventListener('change', (event) => verifyFiles(event.target.files));
  $(ids.trustedKeyFile).addEventListener('change', async (event) => {
    const file = event.target.files && event.target.files[0];
    if (file) $(ids.trustedKeyPem).value = await file.text();
  });
}

export async function loadTrustedKeys() {
  try {
    const reply = await getJson(API.trustedKeys);
    const keys = Array.isArray(reply.keys) ? reply.keys : [];
    $(ids.trustedKeysBody).innerHTML = keys.length === 0
      ? '<tr><td colspan="3" class="muted">' + escapeHtml(t('verify.no_keys', 'No keys of other installations are trusted yet.')) + '</td></tr>'
      : keys.map((key) => '<tr><td>' + escapeHtml(key.label) + '</td><td class="mono">' +
        escapeHtml(key.fingerprint_grouped) + '</td><td class="center"><button type="button" class="mini-btn mini-danger" ' +
        'data-action="removeTrustedKey" data-arg="' + escapeHtml(key.fingerprint) + '" title="Remove">🗑️</button></td></tr>').join('');
  } catch (error) {
    setText(ids.trustedKeyFeedback, t('verify.keys_failed', 'Could not read the trusted keys: {message}', { message: error.message }));
  }
}

export async function addTrustedKey() {
  playSound('click');
  const response = await postApi(API.trustedKeysAdd,
    { pem: $(ids.trustedKeyPem).value, label: $(ids.trustedKeyLabel).value });
  const reply = await readJsonOrEmpty(response);
  if (!response.ok || !reply.success) {
    setText(ids.trustedKeyFeedback, reply.error || t('verify.key_not_added', 'The key was not added.'));
    return;
  }
  setText(ids.trustedKeyFeedback, t('verify.key_trusted', 'Trusted: {label} ({key}).',
    { label: reply.key.label, key: reply.key.fingerprint_grouped }));
  $(ids.trustedKeyPem).value = '';
  $(ids.trustedKeyLabel).value = '';
  loadTrustedKeys();
}

export async function removeTrustedKey(fingerprint) {
  if (!confirm(t('verify.confirm_untrust', 'Stop trusting this key? Certificates signed with it will no longer verify here.'))) return;
  playSound('click');
  await postApi(API.trustedKeysDelete, { fingerprint });
  loadTrustedKeys();
}

// The settings dialog shows this installation's key, or why there is none.
export async function loadSigningKey() {
  try {
    const key = await getJson(API.signingKey);
    setText(ids.signingKeyFingerprint, key.available ? key.fingerprint_grouped : 'none');
    setText(ids.signingKeyProblem, key.available ? '' : key.problem || '');
  } catch (error) {
    setText(ids.signingKeyProblem, t('verify.signing_key_failed', 'Could not read the signing key: {message}', { message: error.message }));
  }
}
