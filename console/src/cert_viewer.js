// The certificate viewer: the HTML certificate in a frame, printing, and saving as HTML
// or CSV through the desktop save dialog (the browser's download where there is none).

import { $, ids } from './ids.js';
import { API, postApi, readJson, requestDownload, withIdQuery } from './api.js';
import { hideModal, openModal, setStatusBarText } from './dialogs.js';
import { t } from './i18n.js';
import { programText } from './program_texts.js';
import { playSound } from './sounds.js';
import { state } from './store.js';

// `id` null shows the last job's certificate.
export function openCertViewerModal(id, onLoaded) {
  state.viewedCertificateId = id || null;
  const frame = $(ids.certFrame);
  frame.onload = onLoaded ? () => {
    frame.onload = null;
    onLoaded();
  } : null;
  frame.src = withIdQuery(API.certificateHtml, state.viewedCertificateId);
  openModal(ids.modalCertViewer);
}

export function closeCertViewer() {
  playSound('click');
  hideModal(ids.modalCertViewer);
  const frame = $(ids.certFrame);
  frame.onload = null;
  frame.src = 'about:blank';
}

export function printViewedCertificate() {
  playSound('click');
  printFramedCertificate();
}

function printFramedCertificate() {
  try {
    const page = $(ids.certFrame).contentWindow;
    page.focus();
    page.print();
  } catch (error) {
    console.error('Print failed:', error);
  }
}

async function saveViewedCertificate(format, texts) {
  playSound('click');
  try {
    const response = await postApi(API.certificateSave, { format, id: state.viewedCertificateId });
    const reply = await readJson(response);
    if (reply.success) {
      setStatusBarText(texts.saved(reply.path));
      return;
    }
    if (reply.cancelled) return;
    if (reply.dialog_unavailable) {
      // No desktop session: the browser's own download takes the place of the dialog.
      requestDownload(withIdQuery(texts.fallback, state.viewedCertificateId));
      setStatusBarText(texts.downloaded);
      return;
    }
    if (reply.error) alert(texts.failed(programText(reply.error)));
  } catch (error) {
    // No save dialog available (or no such route): hand the file to the browser instead.
    requestDownload(withIdQuery(texts.fallback, state.viewedCertificateId));
  }
}

export function downloadViewedCertificate() {
  return saveViewedCertificate('html', {
    saved: (path) => t('viewer.saved_html', 'Saved HTML Certificate to {path}', { path }),
    failed: (error) => t('viewer.failed_html', 'Failed to save HTML Certificate: {error}', { error }),
    fallback: API.certificateDownload,
    downloaded: t('viewer.downloaded_html', 'HTML Certificate handed to the browser as a download.'),
  });
}

export function downloadViewedCsv() {
  return saveViewedCertificate('csv', {
    saved: (path) => t('viewer.saved_csv', 'Exported CSV Ledger to {path}', { path }),
    failed: (error) => t('viewer.failed_csv', 'Failed to export CSV Ledger: {error}', { error }),
    fallback: API.certificateCsv,
    downloaded: t('viewer.downloaded_csv', 'CSV Ledger handed to the browser as a download.'),
  });
}

export function viewCertificate() {
  playSound('click');
  openCertViewerModal(null);
}

export function saveCertificateAsPdf() {
  playSound('click');
  openCertViewerModal(null, printFramedCertificate);
}
