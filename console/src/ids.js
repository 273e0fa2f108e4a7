// Every element id the console's code reaches, named once. Markup (index.html and the
// settings dialog's markup) carries the same ids; nothing else spells them.

const LEVELS = ['quick', 'thorough', 'maximum'];
const byLevel = (make) => Object.fromEntries(LEVELS.map((level) => [level, make(level)]));

export const SETTINGS_TABS = ['org', 'defaults', 'central', 'updates', 'about', 'support'];
const byTab = (make) => Object.fromEntries(SETTINGS_TABS.map((tab) => [tab, make(tab)]));

export const ids = Object.freeze({
  consoleRoot: 'console-root',
  sysStatusText: 'sys-status-text',
  themeToggleIcon: 'theme-toggle-icon',
  themeToggleLabel: 'theme-toggle-label',

  // Policy card
  modeButton: { simple: 'mode-simple', technical: 'mode-technical' },
  preset: byLevel((level) => 'preset-' + level),
  presetRadio: byLevel((level) => 'radio-' + level),
  presetTitle: byLevel((level) => 'preset-' + level + '-title'),
  presetDesc: byLevel((level) => 'preset-' + level + '-desc'),
  advancedArrow: 'advanced-arrow',
  advancedPanel: 'advanced-panel',
  algoSelect: 'algo-select',
  algoDescription: 'algo-description',
  chkSlack: 'chk-slack',
  chkObfuscate: 'chk-obfuscate',
  chkVerify: 'chk-verify',
  chkTrim: 'chk-trim',
  chkFollowUpWipe: 'chk-follow-up-wipe',
  followUpWipeNote: 'follow-up-wipe-note',
  chkSound: 'chk-sound',
  smartTip: 'smart-tip',
  smartTipDrive: 'smart-tip-drive',

  // Drive profile card
  storageCard: 'storage-card',
  storageTitle: 'storage-title',
  storageVolume: 'storage-volume',
  storageMedia: 'storage-media',
  storageCapacity: 'storage-capacity',
  storageRecommended: 'storage-recommended',
  storageMeterFill: 'storage-meter-fill',
  storageReachAdvisory: 'storage-reach-advisory',

  // Drop card and queue
  dropCard: 'drop-card',
  btnAddFiles: 'btn-add-files',
  btnAddFolders: 'btn-add-folders',
  queueCountPill: 'queue-count-pill',
  selectAll: 'select-all',
  queueBody: 'queue-body',

  // Execution card
  execIdle: 'exec-idle',
  execSummary: 'exec-summary',
  btnExecute: 'btn-execute',
  progressPanel: 'progress-panel',
  progressStatus: 'progress-status',
  progressTime: 'progress-time',
  progressPct: 'progress-pct',
  progressSpeed: 'progress-speed',
  progressFill: 'progress-fill',
  jobOutcome: 'job-outcome',
  jobStage: 'job-stage',
  certWarning: 'cert-warning',
  btnCancel: 'btn-cancel',
  btnViewCert: 'btn-view-cert',
  btnSavePdf: 'btn-save-pdf',
  btnDownloadCert: 'btn-download-cert',
  btnDismiss: 'btn-dismiss',

  // Status bar
  sbCount: 'sb-count',
  sbSize: 'sb-size',
  sbMedia: 'sb-media',
  sbMediaLabel: 'sb-media-label',
  sbStatus: 'sb-status',
  sbCertBtn: 'sb-cert-btn',

  // Dialogs
  modalSettings: 'modal-settings',
  modalBrowser: 'modal-browser',
  modalConfirm: 'modal-confirm',
  modalFreespace: 'modal-freespace',
  modalHelp: 'modal-help',
  modalPrivacy: 'modal-privacy',
  modalCertificates: 'modal-certificates',
  modalVolumeWipe: 'modal-volume-wipe',
  modalCertViewer: 'modal-cert-viewer',

  // Settings dialog
  settingsTabButton: byTab((tab) => 'tab-btn-' + tab),
  settingsTab: byTab((tab) => 'tab-' + tab),
  settingsCompanyName: 'settings-company-name',
  settingsCompanyAddress: 'settings-company-address',
  settingsCompanyContact: 'settings-company-contact',
  settingsOperatorName: 'settings-operator-name',
  settingsCustomNotes: 'settings-custom-notes',
  settingsDefaultSecLevel: 'settings-default-sec-level',
  settingsLangSelect: 'settings-lang-select',
  settingsThemeSelect: 'settings-theme-select',
  settingsDefVerify: 'settings-def-verify',
  settingsDefSlack: 'settings-def-slack',
  settingsDefObfuscate: 'settings-def-obfuscate',
  settingsDefSound: 'settings-def-sound',
  settingsDefFollowUpWipe: 'settings-def-follow-up-wipe',
  settingsFollowUpWipeNote: 'settings-follow-up-wipe-note',
  settingsRetentionPolicy: 'settings-retention-policy',
  settingsMaskPaths: 'settings-mask-paths',
  settingsAutoUpdate: 'settings-auto-update',
  settingsFeedback: 'settings-feedback',
  // The central record tab: the organisation's PostgreSQL and syslog receivers.
  centralPgEnabled: 'central-pg-enabled',
  centralPgHost: 'central-pg-host',
  centralPgPort: 'central-pg-port',
  centralPgDbname: 'central-pg-dbname',
  centralPgUser: 'central-pg-user',
  centralPgPassword: 'central-pg-password',
  centralPgPasswordState: 'central-pg-password-state',
  centralPgSslmode: 'central-pg-sslmode',
  centralPgCaFile: 'central-pg-ca-file',
  centralPgCertFile: 'central-pg-cert-file',
  centralPgKeyFile: 'central-pg-key-file',
  centralSyslogEnabled: 'central-syslog-enabled',
  centralSyslogHost: 'central-syslog-host',
  centralSyslogPort: 'central-syslog-port',
  centralSyslogTransport: 'central-syslog-transport',
  centralSyslogCaFile: 'central-syslog-ca-file',
  centralWaiting: 'central-waiting',
  vaultCentralWaiting: 'vault-central-waiting',
  btnCheckUpdate: 'btn-check-update',
  updateStatusTitle: 'update-status-title',
  updateStatusDetail: 'update-status-detail',
  updateDownloadLink: 'update-download-link',

  // Fallback file browser
  browserReason: 'browser-reason',
  browserPath: 'browser-path',
  browserError: 'browser-error',
  browserRefusal: 'browser-refusal',
  browserList: 'browser-list',
  browserFeedback: 'browser-feedback',
  btnBrowserAddFolder: 'btn-browser-add-folder',

  // Shred confirmation
  confirmCount: 'confirm-count',
  confirmSize: 'confirm-size',
  confirmReach: 'confirm-reach',
  confirmMounts: 'confirm-mounts',
  confirmInput: 'confirm-input',
  confirmError: 'confirm-error',

  // Free space, privacy, volume wipe
  freespaceTarget: 'freespace-target',
  privacyResults: 'privacy-results',
  privacyFeedback: 'privacy-feedback',
  btnPrivacyQueue: 'btn-privacy-queue',
  volumeList: 'volume-list',
  volumeOptions: 'volume-options',
  volumeAlgorithm: 'volume-algorithm',
  volumeTrim: 'volume-trim',
  volumeConfirmInput: 'volume-confirm-input',
  btnVolumeStart: 'btn-volume-start',

  // Vault and certificate viewer
  vaultSummary: 'vault-summary',
  vaultTable: 'vault-table',
  vaultBody: 'vault-body',
  vaultEmpty: 'vault-empty',
  vaultCheckResult: 'vault-check-result',
  certFrame: 'cert-frame',

  // Signatures: the verifier, trusted keys, and this installation's key in the settings
  modalVerify: 'modal-verify',
  verifyFiles: 'verify-files',
  verifyDrop: 'verify-drop',
  verifyResult: 'verify-result',
  trustedKeysBody: 'trusted-keys-body',
  trustedKeyLabel: 'trusted-key-label',
  trustedKeyPem: 'trusted-key-pem',
  trustedKeyFile: 'trusted-key-file',
  trustedKeyFeedback: 'trusted-key-feedback',
  signingKeyFingerprint: 'signing-key-fingerprint',
  signingKeyProblem: 'signing-key-problem',
});

export function $(id) {
  return document.getElementById(id);
}

export function setText(id, text) {
  $(id).textContent = text;
}

// Sets a box only from a real boolean; anything else leaves it as it is.
export function setBox(id, value) {
  if (typeof value === 'boolean') $(id).checked = value;
}
