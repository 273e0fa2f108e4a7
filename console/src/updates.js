// The update check: silent at start-up when automatic checks are on, or from the
// Settings "Updates" tab, where it reports every outcome.

import { $, ids, setText } from './ids.js';
import { API, getJson } from './api.js';
import { setStatusBarText } from './dialogs.js';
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
    setUpdateStatus('Checking ' + UPDATE_SERVER_HOST + '...', 'Connecting to update manifest...');
    link.hidden = true;
  }
  try {
    const reply = await getJson(API.checkUpdate);
    if (reply.success === true && reply.update_available === true) {
      setUpdateStatus('🚀 Update Available: v' + reply.latest_version,
        reply.notes || 'A newer version (v' + reply.latest_version + ') is available for download.', '#10b981');
      link.href = reply.download_url || DEFAULT_DOWNLOAD_PAGE;
      link.hidden = false;
      if (!state.isShredding) setStatusBarText('Update v' + reply.latest_version + ' available (Settings → Updates)');
    } else if (reply.success === true) {
      setUpdateStatus('✓ Up to Date (v' + reply.current_version + ')',
        'You are running the latest official release of Vorn Shredder.', '#10b981');
      link.hidden = true;
    } else if (manual) {
      setUpdateStatus('Update Check Unavailable', reply.error || 'Could not retrieve update manifest.', '#f59e0b');
    }
  } catch (error) {
    if (manual) setUpdateStatus('Update Check Failed', (error && error.message) || 'Network error.', '#ef4444');
  } finally {
    button.disabled = false;
  }
}
