// Vorn Shredder operator console: start-up and event wiring. Served from the program
// itself as ES modules (console/src/); only src/api.js talks to the server, element ids
// are named in src/ids.js, and src/store.js holds the one shared state.

import { $, ids, setBox } from './src/ids.js';
import { API, getJson } from './src/api.js';
import { closeCertViewer, downloadViewedCertificate, downloadViewedCsv, printViewedCertificate,
  saveCertificateAsPdf, viewCertificate } from './src/cert_viewer.js';
import { closeModal, openHelpModal } from './src/dialogs.js';
import { renderDriveBanner } from './src/drive_profile.js';
import { cancelShred, confirmAndShred, dismissProgress, downloadUnstoredCertificate,
  executeConfirmedShred, watchForOtherJobs } from './src/execution.js';
import { browserAddCurrentFolder, browserOpenEntry, browserQueueEntry, browserUp } from './src/file_browser.js';
import { isRecord, nonEmptyString, platformDisplayName } from './src/format.js';
import { applyTranslations } from './src/i18n.js';
import { openFreeSpaceModal, startFreeSpaceWipe } from './src/free_space.js';
import { openFilePicker, setupDragAndDrop } from './src/picker.js';
import { initPolicyViewMode, onAlgorithmChange, renderAlgorithms, selectSecurityLevel, setPolicyViewMode,
  toggleAdvancedSettings } from './src/policy.js';
import { openPrivacyModal, runPrivacyScan } from './src/privacy.js';
import { removeAll, removeSelected, toggleItemSelect, toggleSelectAll } from './src/queue.js';
import { loadLanguage, loadSettingsForm, onLanguageChange, openSettingsModal, saveSettingsForm,
  switchSettingsTab } from './src/settings.js';
import { SETTINGS_DIALOG } from './src/settings_markup.js';
import { onFollowUpWipeChange, presetFollowUpWipe } from './src/storage_reach.js';
import { state } from './src/store.js';
import { initTheme, onSettingsThemeChange, toggleTheme } from './src/theme.js';
import { checkForUpdates } from './src/updates.js';
import { deleteVaultCertificate, downloadVaultCsv, loadVaultCertificates, openCertificatesModal,
  purgeAllCertificatesVault, viewVaultCertificate } from './src/vault.js';
import { verifyVaultLog } from './src/vault_check.js';
import { addTrustedKey, downloadPublicKey, downloadVaultSigned, openVerifyModal, removeTrustedKey,
  setupVerifyDrop } from './src/verify.js';
import { onVolumeConfirmInput, openVolumeWipeModal, selectVolume, startVolumeWipe } from './src/volume_wipe.js';

// Texts that name the operating system follow the platform the server reports.
function applyPlatformTexts(platform) {
  const name = platformDisplayName(platform);
  if (!name) return;
  for (const element of document.querySelectorAll('[data-platform-text]')) {
    element.textContent = element.textContent.replace('Windows', name);
  }
  // Texts that describe what the engine does on this system (its flush, its paths).
  if (name === 'Linux') {
    for (const element of document.querySelectorAll('[data-linux-text]')) {
      element.textContent = element.dataset.linuxText;
      // From here on the Linux text is the element's English, translated like any other.
      if (element.dataset.i18nLinux) {
        element.dataset.i18n = element.dataset.i18nLinux;
        applyTranslations(element.parentElement);
      }
    }
  }
}

// The saved "Forensic Safeguards" become the sidebar's boxes at page load; the
// operator can still change them for one job. Only real booleans count.
function applySafeguardDefaults(defaults) {
  setBox(ids.chkVerify, defaults.verify);
  setBox(ids.chkSlack, defaults.wipe_slack);
  setBox(ids.chkObfuscate, defaults.obfuscate);
}

async function initApp(languageLoad) {
  try {
    const reply = await getJson(API.csrf);
    state.csrfToken = (reply && reply.csrf_token) || '';
  } catch (error) {
    console.error('Could not fetch CSRF token:', error);
  }
  try {
    const info = await getJson(API.info);
    state.algorithms = Array.isArray(info.algorithms) ? info.algorithms : [];
    state.driveInfo = isRecord(info.drive) ? info.drive : {};
    applyPlatformTexts(info.os_platform);
    await languageLoad;
    renderAlgorithms();
    renderDriveBanner();
    await loadSettingsForm();
    const settings = await getJson(API.settings);
    const defaults = isRecord(settings) && isRecord(settings.defaults) ? settings.defaults : {};
    if (nonEmptyString(defaults.security_level)) selectSecurityLevel(defaults.security_level);
    applySafeguardDefaults(defaults);
    presetFollowUpWipe(defaults);
    if (defaults.auto_update !== false) await checkForUpdates('silent');
  } catch (error) {
    console.error('Failed to load system info:', error);
  }
}

// One delegated handler: elements name their operation in data-action (and data-arg).
const ACTIONS = {
  openCertificatesModal, toggleTheme, openHelpModal, openSettingsModal, setPolicyViewMode,
  selectSecurityLevel, toggleAdvancedSettings, openFilePicker, openFreeSpaceModal, openPrivacyModal,
  openVolumeWipeModal, removeSelected, removeAll, confirmAndShred, executeConfirmedShred, cancelShred,
  dismissProgress, viewCertificate, saveCertificateAsPdf, closeModal, switchSettingsTab, saveSettingsForm,
  checkForUpdates, purgeAllCertificatesVault, browserUp, browserAddCurrentFolder, startFreeSpaceWipe,
  runPrivacyScan, loadVaultCertificates, startVolumeWipe, closeCertViewer, printViewedCertificate,
  downloadViewedCertificate, downloadViewedCsv, viewVaultCertificate, downloadVaultCsv, deleteVaultCertificate,
  downloadUnstoredCertificate, openVerifyModal, downloadVaultSigned, downloadPublicKey, addTrustedKey, removeTrustedKey,
  verifyVaultLog,
};

// Handlers named by data-change on form controls.
const CHANGES = { onLanguageChange, onSettingsThemeChange, onFollowUpWipeChange };

function wireEvents() {
  document.addEventListener('click', (event) => {
    const browserOpen = event.target.closest('[data-browser-open]');
    if (browserOpen) {
      browserOpenEntry(Number(browserOpen.dataset.browserOpen));
      return;
    }
    const browserAdd = event.target.closest('[data-browser-add]');
    if (browserAdd) {
      if (!browserAdd.disabled) browserQueueEntry(Number(browserAdd.dataset.browserAdd));
      return;
    }
    const volume = event.target.closest('[data-volume-index]');
    if (volume) {
      selectVolume(Number(volume.dataset.volumeIndex));
      return;
    }
    const target = event.target.closest('[data-action]');
    if (!target || target.disabled) return;
    const action = ACTIONS[target.dataset.action];
    if (!action) return;
    if (target.tagName === 'A') event.preventDefault();
    action(target.dataset.arg);
  });
  document.addEventListener('change', (event) => {
    const target = event.target;
    if (target.id === ids.selectAll) toggleSelectAll();
    else if (target.dataset.index !== undefined && target.closest('#' + ids.queueBody)) toggleItemSelect(Number(target.dataset.index));
    else if (target.id === ids.algoSelect) onAlgorithmChange();
    else if (Object.prototype.hasOwnProperty.call(CHANGES, target.dataset.change || '')) CHANGES[target.dataset.change]();
  });
  $(ids.confirmInput).addEventListener('input', () => {
    $(ids.confirmError).hidden = true;
  });
  $(ids.confirmInput).addEventListener('keydown', (event) => {
    if (event.key === 'Enter') executeConfirmedShred();
  });
  $(ids.volumeConfirmInput).addEventListener('input', onVolumeConfirmInput);
}

// Escape closes the dialog in front as its own close control would (the same action,
// sound and clean-up); a dialog above another is in front.
function closeFrontDialog() {
  const open = [...document.querySelectorAll('.modal-overlay')].filter((overlay) => overlay.style.display === 'flex');
  const front = open.reduce((top, overlay) => {
    if (!top) return overlay;
    return (Number(getComputedStyle(overlay).zIndex) || 0) >= (Number(getComputedStyle(top).zIndex) || 0) ? overlay : top;
  }, null);
  const control = front?.querySelector('[data-action="closeModal"], [data-action="closeCertViewer"]');
  if (!control) return false;
  control.click();
  return true;
}

function installKeys() {
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F1') {
      event.preventDefault();
      openHelpModal();
    } else if (event.key === 'Escape' && closeFrontDialog()) {
      event.preventDefault();
    }
  });
}

// The settings dialog sits where the page had it: right after the console, before the
// other dialogs, so overlays stack as before.
$(ids.consoleRoot).insertAdjacentHTML('afterend', SETTINGS_DIALOG);

document.addEventListener('DOMContentLoaded', () => {
  initTheme();
  initPolicyViewMode();
  wireEvents();
  // The stored language is asked for first, beside the rest of start-up (index.html keeps
  // the page unseen until it is shown).
  initApp(loadLanguage(state.currentLang));
  watchForOtherJobs();
  setupDragAndDrop();
  setupVerifyDrop();
  installKeys();
});
