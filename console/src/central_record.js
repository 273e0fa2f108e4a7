// The settings dialog's Central record tab: the organisation's PostgreSQL and syslog
// receivers, and how many records still wait in the outbox. The password is only ever
// sent, never shown: the server says whether one is set.

import { $, ids, setBox, setText } from './ids.js';
import { API, getJson } from './api.js';
import { isRecord, nonEmptyString } from './format.js';
import { t, tn } from './i18n.js';

const part = (settings, name) => {
  const section = isRecord(settings.central_record) ? settings.central_record : {};
  return isRecord(section[name]) ? section[name] : {};
};

// What the tab last showed, so a change of language can say it again in the new one.
const shown = { isPasswordSet: null, hasWaiting: false };

function showPasswordState() {
  if (shown.isPasswordSet === null) return;
  setText(ids.centralPgPasswordState, shown.isPasswordSet
    ? t('central.password_set', 'A password is set. Leave the field empty to keep it.')
    : t('central.password_none', 'No password is set.'));
}

export function refreshCentralTexts() {
  showPasswordState();
  if (shown.hasWaiting) refreshCentralWaiting();
}

export function applyCentralRecordToForm(settings) {
  const pg = part(settings, 'postgresql');
  $(ids.centralPgEnabled).checked = pg.enabled === true;
  $(ids.centralPgHost).value = nonEmptyString(pg.host) || '';
  $(ids.centralPgPort).value = Number.isInteger(pg.port) ? pg.port : 5432;
  $(ids.centralPgDbname).value = nonEmptyString(pg.dbname) || '';
  $(ids.centralPgUser).value = nonEmptyString(pg.user) || '';
  $(ids.centralPgSslmode).value = nonEmptyString(pg.sslmode) || 'verify-full';
  $(ids.centralPgCaFile).value = nonEmptyString(pg.ca_file) || '';
  $(ids.centralPgCertFile).value = nonEmptyString(pg.cert_file) || '';
  $(ids.centralPgKeyFile).value = nonEmptyString(pg.key_file) || '';
  $(ids.centralPgPassword).value = '';
  shown.isPasswordSet = pg.password_set === true;
  showPasswordState();
  const syslog = part(settings, 'syslog');
  setBox(ids.centralSyslogEnabled, syslog.enabled === true);
  $(ids.centralSyslogHost).value = nonEmptyString(syslog.host) || '';
  $(ids.centralSyslogPort).value = Number.isInteger(syslog.port) ? syslog.port : 6514;
  $(ids.centralSyslogTransport).value = syslog.transport === 'tcp' ? 'tcp' : 'tls';
  $(ids.centralSyslogCaFile).value = nonEmptyString(syslog.ca_file) || '';
  refreshCentralWaiting();
}

// A port the operator left empty keeps its default; anything else goes as typed, and the
// server names what it refuses.
function port(id, fallback) {
  const text = $(id).value.trim();
  return text === '' ? fallback : Number(text);
}

export function buildCentralRecord() {
  const text = (id) => $(id).value.trim();
  const postgresql = {
    enabled: $(ids.centralPgEnabled).checked,
    host: text(ids.centralPgHost),
    port: port(ids.centralPgPort, 5432),
    dbname: text(ids.centralPgDbname),
    user: text(ids.centralPgUser),
    sslmode: $(ids.centralPgSslmode).value || 'verify-full',
    ca_file: text(ids.centralPgCaFile),
    cert_file: text(ids.centralPgCertFile),
    key_file: text(ids.centralPgKeyFile),
  };
  // Sent only when typed: an empty field keeps the stored password.
  const password = $(ids.centralPgPassword).value;
  if (password !== '') postgresql.password = password;
  return {
    postgresql,
    syslog: {
      enabled: $(ids.centralSyslogEnabled).checked,
      host: text(ids.centralSyslogHost),
      port: port(ids.centralSyslogPort, 6514),
      transport: $(ids.centralSyslogTransport).value || 'tls',
      ca_file: text(ids.centralSyslogCaFile),
    },
  };
}

// "N records waiting to be sent" (with the last error while any wait), and whether a
// receiver is on at all.
async function waitingText() {
  const reply = await getJson(API.centralRecord);
  const waiting = Number.isInteger(reply.waiting) ? reply.waiting : 0;
  const receivers = ['postgresql', 'syslog'].map((name) => (isRecord(reply[name]) ? reply[name] : {}));
  const errors = receivers.map((receiver) => nonEmptyString(receiver.last_error)).filter((error) => error !== null);
  let text = tn('central.waiting', waiting, { one: '{n} record waiting to be sent', other: '{n} records waiting to be sent' });
  if (waiting > 0 && errors.length > 0) {
    text += ' ' + t('central.last_error', '(last attempt: {error})', { error: errors.join('; ') });
  }
  return { text, isInUse: waiting > 0 || receivers.some((receiver) => receiver.enabled === true) };
}

export async function refreshCentralWaiting() {
  try {
    setText(ids.centralWaiting, (await waitingText()).text);
    shown.hasWaiting = true;
  } catch (error) {
    console.error('Could not read the central record status:', error);
  }
}

// The vault's line for it, shown only while the central record is in use.
export async function showVaultCentralWaiting() {
  const line = $(ids.vaultCentralWaiting);
  try {
    const { text, isInUse } = await waitingText();
    line.textContent = text;
    line.hidden = !isInUse;
  } catch (error) {
    line.hidden = true;
  }
}
