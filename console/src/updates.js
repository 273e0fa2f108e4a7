// The update check: silent at start-up when automatic checks are on, or from the
// Settings "Updates" tab, where it reports every outcome.

import { $, ids, setText } from './ids.js';
import { API, getJson } from './api.js';
import { setStatusBarText } from './dialogs.js';
import { t } from './i18n.js';
import { playSound } from './sounds.js';
import { state } from './store.js';

const UPDATE_SERVER_HOST = 'downloads.vorntech.example';
const DEFAULT_DOWNLOAD_PAGE = 'https://downloads.vorntech.example/vornshredder';

function setUpdateStatus(title, detail, colour) {
  const titleBox = $(ids.updateStatusTitle);
  titleBox.textContent = title;
  if (colour) titleBox.style.color = colour;
  setText(ids.updateStatusDetail, detail);
}

export async function checkForUpdates(mode) {
  const manual = mode === 'manual';
  const button = $(ids.btnCheckUpdate);
  const link = $(ids.updateDownloadLink);
  if (manual) {
    playSound('click');
    button.disabled = true;
    setUpdateStatus(t('updates.checking', 'Checking {host}...', { host: UPDATE_SERVER_HOST }), t('updates.connecting', 'Connecting to update manifest...'));
    link.hidden = true;
  }
  try {
    const reply = await getJson(API.checkUpdate);
    if (reply.success === true && reply.update_available === true) {
      const version = { version: reply.latest_version };
      setUpdateStatus(t('updates.available', '🚀 Update Available: v{version}', version),
        reply.notes || t('updates.available_detail', 'A newer version (v{version}) is available for download.', version), '#10b981');
      link.href = reply.download_url || DEFAULT_DOWNLOAD_PAGE;
      link.hidden = false;
      if (!state.isShredding) setStatusBarText(t('updates.status_bar', 'Update v{version} available (Settings → Updates)', version));
    } else if (reply.success === true) {
      setUpdateStatus(t('updates.current', '✓ Up to Date (v{version})', { version: reply.current_version }),
        t('updates.current_detail', 'You are running the latest official release of Vorn Shredder.'), '#10b981');
      link.hidden = true;
    } else if (manual) {
      setUpdateStatus(t('updates.unavailable', 'Update Check Unavailable'),
        reply.error || t('updates.no_manifest', 'Could not retrieve update manifest.'), '#f59e0b');
    }
  } catch (error) {
    if (manual) {
      setUpdateStatus(t('updates.failed', 'Update Check Failed'), (error && error.message) || t('updates.network', 'Network error.'), '#ef4444');
    }
  } finally {
    button.disabled = false;
  }
}
