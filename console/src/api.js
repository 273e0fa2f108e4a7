// The only code that talks to the server. Every state-changing request is a POST with the
// request token; callers decide what a failure shows.

import { state } from './store.js';

export const API = {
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
  certificateFile: '/api/certificate/file',
  certificateSignature: '/api/certificate/signature',
  certificatesVerify: '/api/certificates/verify',
  vaultVerify: '/api/vault/verify',
  centralRecord: '/api/central-record',
  signingKey: '/api/signing-key',
  signingKeyDownload: '/api/signing-key/download',
  trustedKeys: '/api/trusted-keys',
  trustedKeysAdd: '/api/trusted-keys/add',
  trustedKeysDelete: '/api/trusted-keys/delete',
  i18n: '/api/i18n',
  browseDirectory: '/api/browse-directory',
  volumes: '/api/volumes',
  wipeVolume: '/api/wipe-volume',
  privacyScan: '/api/privacy-scan',
};

// Returns the pending response.
export function postApi(endpoint, data) {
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
export function getApiWithToken(endpoint) {
  return fetch(endpoint, { headers: { 'X-CSRF-Token': state.csrfToken || '' } });
}

// A body that is not JSON (the server's plain-text "Endpoint not found", for one)
// becomes an error naming the status and the text.
export async function readJson(response) {
  const text = await response.text();
  try {
    return JSON.parse(text);
  } catch (_) {
    const detail = text.trim().slice(0, 120) || response.statusText || 'empty reply';
    throw new Error('HTTP ' + response.status + ': ' + detail);
  }
}

export async function getJson(endpoint) {
  return readJson(await getApi(endpoint));
}

// Body of a refused request: its JSON, or an empty record when it cannot be read.
export async function readJsonOrEmpty(response) {
  try {
    const value = await readJson(response);
    return value && typeof value === 'object' ? value : {};
  } catch (_) {
    return {};
  }
}

export function withIdQuery(endpoint, id) {
  return id ? endpoint + '?id=' + encodeURIComponent(id) : endpoint;
}

// Attachment routes: let the browser download the reply without leaving the page.
export function requestDownload(url) {
  const link = document.createElement('a');
  link.href = url;
  link.download = '';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
}
