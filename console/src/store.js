// The console's one store: the state every view reads and changes. Nothing else is
// shared between modules; each keeps only its own private timers.

import { isRecord } from './format.js';

export const state = {
  queue: [],
  algorithms: [],
  currentAlgorithm: 'nist_clear',
  securityLevel: undefined,
  currentLang: localStorage.getItem('vorn_language') || 'en',
  i18nStrings: {},
  driveInfo: null,
  isShredding: false,
  currentBrowserPath: '',
  browserParentPath: '',
  browserEntries: [],
  jobKind: null,
  jobPaths: [],
  pollTimer: null,
  certificateDownloaded: false,
  csrfToken: '',
  detectedVolumes: [],
  selectedVolume: null,
  selectedVolumeId: null,  // the volume list's identity of it: the wipe names both
  // A native file dialog is open: a second press must not open another.
  nativeDialogOpen: false,
  // The certificate shown in the viewer; null is the last job's.
  viewedCertificateId: null,
  // Storage profiles the server has reported (/api/info, /api/scan), by mount point.
  reachProfiles: new Map(),
};

export function rememberDriveProfile(drive) {
  if (isRecord(drive) && typeof drive.mount_point === 'string' && drive.mount_point !== '') {
    state.reachProfiles.set(drive.mount_point, drive);
  }
}
