// The settings dialog: its tabs, the form filled from and saved to the server's settings
// document, and the interface language (kept in local storage and, once the settings are
// saved, in their defaults.language). The Updates tab is updates.js.

import { $, ids, setBox, setText, SETTINGS_TABS } from './ids.js';
import { API, getJson, postApi, readJsonOrEmpty } from './api.js';
import { closeModal, openModal } from './dialogs.js';
import { applyCentralRecordToForm, buildCentralRecord, refreshCentralTexts, refreshCentralWaiting } from './central_record.js';
import { renderDriveBanner } from './drive_profile.js';
import { isRecord, nonEmptyString } from './format.js';
import { applyDirection, applyTranslations, t } from './i18n.js';
import { refreshPolicyTexts, selectSecurityLevel } from './policy.js';
import { programText } from './program_texts.js';
import { refreshQueueTexts } from './queue.js';
import { playSound } from './sounds.js';
import { onFollowUpWipeChange } from './storage_reach.js';
import { state } from './store.js';
import { applyTheme } from './theme.js';
import { loadSigningKey } from './verify.js';

export async function openSettingsModal(tab) {
  playSound('click');
  showSettingsTab(SETTINGS_TABS.includes(tab) ? tab : 'org');
  setText(ids.settingsFeedback, '');
  openModal(ids.modalSettings);
  await Promise.all([loadSettingsForm(), loadSigningKey()]);
}

export function switchSettingsTab(tab) {
  playSound('click');
  showSettingsTab(tab);
  if (tab === 'central') refreshCentralWaiting();
}

function showSettingsTab(tab) {
  for (const name of SETTINGS_TABS) {
    $(ids.settingsTabButton[name]).classList.toggle('active', name === tab);
    $(ids.settingsTab[name]).hidden = name !== tab;
  }
}

export async function loadSettingsForm() {
  try {
    const settings = await getJson(API.settings);
    applySettingsToForm(isRecord(settings) ? settings : {});
  } catch (error) {
    console.error('Could not load settings:', error);
  }
}

function applySettingsToForm(settings) {
  const organization = isRecord(settings.organization) ? settings.organization : {};
  $(ids.settingsCompanyName).value = nonEmptyString(organization.company_name) || '';
  $(ids.settingsCompanyAddress).value = nonEmptyString(organization.company_address) || '';
  $(ids.settingsCompanyContact).value = nonEmptyString(organization.company_contact) || '';
  $(ids.settingsCustomNotes).value = nonEmptyString(organization.custom_notes) || '';
  $(ids.settingsOperatorName).value = nonEmptyString(settings.operator_name) || 'Security Administrator';

  const defaults = isRecord(settings.defaults) ? settings.defaults : {};
  const level = nonEmptyString(defaults.security_level);
  if (level !== null) $(ids.settingsDefaultSecLevel).value = level;
  // The language shown is the one in use; a saved one takes over only where this web
  // profile has none of its own (a new profile, another browser).
  const savedLanguage = nonEmptyString(defaults.language);
  if (savedLanguage !== null && localStorage.getItem('vorn_language') === null && savedLanguage !== state.currentLang) {
    loadLanguage(savedLanguage).then((shown) => shown && localStorage.setItem('vorn_language', savedLanguage));
  }
  $(ids.settingsLangSelect).value = state.currentLang || 'en';
  const theme = nonEmptyString(defaults.theme);
  if (theme !== null && localStorage.getItem('vorn_theme') === null) applyTheme(theme);
  setBox(ids.settingsDefVerify, defaults.verify);
  setBox(ids.settingsDefSlack, defaults.wipe_slack);
  setBox(ids.settingsDefObfuscate, defaults.obfuscate);
  setBox(ids.settingsDefSound, defaults.sound);
  $(ids.settingsDefFollowUpWipe).checked = defaults.follow_up_wipe !== false;
  onFollowUpWipeChange();
  $(ids.settingsAutoUpdate).checked = defaults.auto_update !== false;
  setBox(ids.chkSound, defaults.sound);

  const audit = isRecord(settings.audit) ? settings.audit : {};
  const retention = nonEmptyString(audit.retention_policy);
  if (retention !== null) $(ids.settingsRetentionPolicy).value = retention;
  setBox(ids.settingsMaskPaths, audit.mask_paths);
  applyCentralRecordToForm(settings);
}

// A selector showing no valid choice yields the fallback.
function selectedChoice(id, fallback) {
  const select = $(id);
  return select.selectedIndex >= 0 && select.value ? select.value : fallback;
}

function buildSettingsRecord() {
  const text = (id) => $(id).value.trim();
  const language = state.currentLang || 'en';
  return {
    organization: {
      company_name: text(ids.settingsCompanyName),
      company_address: text(ids.settingsCompanyAddress),
      company_contact: text(ids.settingsCompanyContact),
      custom_notes: text(ids.settingsCustomNotes),
    },
    operator_name: text(ids.settingsOperatorName) || 'Security Administrator',
    defaults: {
      security_level: selectedChoice(ids.settingsDefaultSecLevel, 'thorough'),
      language: selectedChoice(ids.settingsLangSelect, language),
      theme: selectedChoice(ids.settingsThemeSelect, 'light'),
      verify: $(ids.settingsDefVerify).checked,
      wipe_slack: $(ids.settingsDefSlack).checked,
      obfuscate: $(ids.settingsDefObfuscate).checked,
      sound: $(ids.settingsDefSound).checked,
      follow_up_wipe: $(ids.settingsDefFollowUpWipe).checked,
      auto_update: $(ids.settingsAutoUpdate).checked,
    },
    product: { update_channel: 'stable' },
    audit: {
      retention_policy: selectedChoice(ids.settingsRetentionPolicy, 'unlimited'),
      mask_paths: $(ids.settingsMaskPaths).checked,
    },
    central_record: buildCentralRecord(),
  };
}

let settingsFeedbackTimer = null;

export async function saveSettingsForm() {
  playSound('click');
  const record = buildSettingsRecord();
  try {
    const response = await postApi(API.settings, record);
    const reply = await readJsonOrEmpty(response);
    if (!response.ok || reply.success === false) {
      alert(programText(reply.error) || t('settings.save_failed', 'Failed to save settings.'));
      return;
    }
    setText(ids.settingsFeedback, t('settings.saved', '✓ Settings saved. Organization profile updated.'));
    clearTimeout(settingsFeedbackTimer);
    settingsFeedbackTimer = setTimeout(() => setText(ids.settingsFeedback, ''), 3000);
    if (record.defaults.security_level) selectSecurityLevel(record.defaults.security_level);
    setTimeout(() => closeModal(ids.modalSettings), 700);
  } catch (error) {
    alert(t('settings.save_error', 'Failed to save settings: {message}', { message: error.message }));
  }
}

// Loads and shows a language; true when it was applied. A refused or failed request
// leaves the console in the language it had.
export async function loadLanguage(lang) {
  try {
    const reply = await getJson(API.i18n + '?lang=' + encodeURIComponent(lang));
    if (!isRecord(reply.strings) || typeof reply.current_lang !== 'string') {
      console.error('Language refused:', lang, reply.error || '');
      return false;
    }
    state.i18nStrings = reply.strings;
    state.currentLang = reply.current_lang;
    showLanguage(reply.direction);
    return true;
  } catch (error) {
    console.error('Failed to load i18n:', error);
    return false;
  } finally {
    document.documentElement.classList.remove('i18n-pending');
  }
}

// The markup's texts, then those the scripts wrote before the change.
function showLanguage(direction) {
  applyDirection(state.currentLang, direction);
  applyTranslations(document);
  refreshPolicyTexts();
  refreshQueueTexts();
  refreshCentralTexts();
  if (state.driveInfo) renderDriveBanner();
  applyTheme(document.body.classList.contains('theme-dark') ? 'dark' : 'light', false);
  $(ids.settingsLangSelect).value = state.currentLang;
}

export async function onLanguageChange() {
  playSound('click');
  const select = $(ids.settingsLangSelect);
  if (await loadLanguage(select.value)) localStorage.setItem('vorn_language', state.currentLang);
  else select.value = state.currentLang;
}
