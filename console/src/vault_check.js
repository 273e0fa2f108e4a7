// "Verify the vault": whether the vault log, its signed checkpoint and the certificate
// files agree. The verdict comes first, then each gap as the server names it.

import { $, ids } from './ids.js';
import { API, getJson } from './api.js';
import { escapeHtml } from './format.js';
import { t, tn } from './i18n.js';
import { playSound } from './sounds.js';

function showCheckMessage(text) {
  const box = $(ids.vaultCheckResult);
  box.className = 'verify-result';
  box.textContent = text;
  box.hidden = false;
}

function renderCheck(reply) {
  const box = $(ids.vaultCheckResult);
  const gaps = Array.isArray(reply.gaps) ? reply.gaps : [];
  const complete = reply.complete === true && gaps.length === 0;
  const verdict = complete
    ? tn('vault.check_complete', reply.certificates ?? 0, {
      one: '✓ Complete: {n} certificate, {entries} log entries, signed checkpoint matches.',
      other: '✓ Complete: {n} certificates, {entries} log entries, signed checkpoint matches.' },
    { entries: reply.log_entries ?? 0 })
    : tn('vault.check_incomplete', gaps.length, { one: '✗ Incomplete: {n} gap found.', other: '✗ Incomplete: {n} gaps found.' });
  box.className = 'verify-result ' + (complete ? 'verify-valid' : 'verify-invalid');
  box.innerHTML = '<div class="verify-verdict">' + escapeHtml(verdict) + '</div>' +
    (gaps.length ? '<ul class="verify-checks vault-gaps">' +
      gaps.map((gap) => '<li class="check-fail">' + escapeHtml(String(gap.text || '')) + '</li>').join('') + '</ul>' : '');
  box.hidden = false;
}

export async function verifyVaultLog() {
  playSound('click');
  showCheckMessage(t('vault.checking', 'Checking the vault...'));
  try {
    const reply = await getJson(API.vaultVerify);
    renderCheck(reply);
    playSound(reply.complete ? 'complete' : 'warning');
  } catch (error) {
    showCheckMessage(t('vault.check_failed', 'The vault could not be checked: {message}', { message: error.message }));
  }
}

// A verdict belongs to the moment it was made: opening the vault again hides it.
export function hideVaultCheck() {
  $(ids.vaultCheckResult).hidden = true;
}
