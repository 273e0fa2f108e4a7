// The "Sanitization Policy" card: the three presets in simple or technical words, the
// algorithm selector with its description, and the advanced options panel.

import { $, ids, setText } from './ids.js';
import { algorithmPassCount } from './format.js';
import { t, tn } from './i18n.js';
import { playSound } from './sounds.js';
import { state } from './store.js';

const SECURITY_LEVELS = {
  quick: {
    algorithm: 'nist_clear',
    simple: ['⚡ Fast Wipe', 'Deletes permanently in 1 quick pass • Safe for SSDs'],
    technical: ['⚡ NIST SP 800-88 Clear', '1 Pass (0x00 + TRIM) • The least flash wear'],
  },
  thorough: {
    algorithm: 'dod_3pass',
    simple: ['🛡️ Strong Wipe', 'Overwrites data 3 times • Best for private & financial files'],
    technical: ['🛡️ DoD 5220.22-M (3-Pass)', '3 Passes (0x00 / 0xFF / CSPRNG) • Confidential & financial'],
  },
  maximum: {
    algorithm: 'dod_7pass',
    simple: ['🔒 Deep Purge', 'Overwrites 7 times • Best before selling or donating PC'],
    technical: ['🔒 DoD 5220.22-M ECE (7-Pass)', '7 Passes (0x55/0xAA/Random/0x96/0x00/0xFF/Random)'],
  },
};

export function initPolicyViewMode() {
  applyPolicyViewMode(localStorage.getItem('vorn_policy_mode'));
}

function applyPolicyViewMode(mode) {
  const applied = mode === 'technical' ? 'technical' : 'simple';
  for (const [level, texts] of Object.entries(SECURITY_LEVELS)) {
    setText(ids.presetTitle[level], t('policy.' + level + '_' + applied + '_title', texts[applied][0]));
    setText(ids.presetDesc[level], t('policy.' + level + '_' + applied + '_desc', texts[applied][1]));
  }
  for (const name of ['simple', 'technical']) {
    const button = $(ids.modeButton[name]);
    const active = name === applied;
    button.classList.toggle('active', active);
    button.style.background = active ? '#0284c7' : 'transparent';
    button.style.color = active ? '#ffffff' : 'var(--text-secondary)';
  }
  localStorage.setItem('vorn_policy_mode', applied);
}

// After a change of language: the presets in the mode shown.
export function refreshPolicyTexts() {
  applyPolicyViewMode(localStorage.getItem('vorn_policy_mode'));
  for (const option of $(ids.algoSelect).options) {
    const entry = state.algorithms.find((a) => a.id === option.value);
    if (entry) option.textContent = algorithmOptionLabel(entry);
  }
  renderAlgorithmDescription();
}

// An algorithm's texts in the console's language by its id; the server's English where
// the catalogue has none (an algorithm newer than the console).
function algorithmText(entry, field) {
  return t('algorithm.' + entry.id + '.' + field, entry[field]);
}

function algorithmOptionLabel(entry) {
  return algorithmText(entry, 'name') + ' (' +
    tn('algorithm.passes', algorithmPassCount(entry), { one: '{n} pass', other: '{n} passes' }) + ')';
}

export function setPolicyViewMode(mode) {
  playSound('click');
  applyPolicyViewMode(mode);
}

function markPreset(level) {
  for (const name of Object.keys(SECURITY_LEVELS)) {
    $(ids.preset[name]).classList.toggle('active', name === level);
    $(ids.preset[name]).setAttribute('aria-checked', String(name === level));
    $(ids.presetRadio[name]).checked = name === level;
  }
}

export function selectSecurityLevel(level) {
  playSound('click');
  state.securityLevel = level;
  const known = Object.prototype.hasOwnProperty.call(SECURITY_LEVELS, level);
  markPreset(known ? level : null);
  state.currentAlgorithm = known ? SECURITY_LEVELS[level].algorithm : 'nist_clear';
  $(ids.algoSelect).value = state.currentAlgorithm;
  renderAlgorithmDescription();
}

export function onAlgorithmChange() {
  state.currentAlgorithm = $(ids.algoSelect).value;
  const level = Object.keys(SECURITY_LEVELS).find((name) => SECURITY_LEVELS[name].algorithm === state.currentAlgorithm);
  state.securityLevel = level;
  markPreset(level || null);
  renderAlgorithmDescription();
}

// The catalogue's description is inserted as markup, as the catalogue gives it.
function renderAlgorithmDescription() {
  const entry = state.algorithms.find((a) => a.id === state.currentAlgorithm);
  let html = entry && entry.description ? algorithmText(entry, 'description') : '';
  if (entry && entry.legacy_warning) {
    html += ' <span class="legacy-warning" style="color:#b45309">(' + algorithmText(entry, 'legacy_warning') + ')</span>';
  }
  $(ids.algoDescription).innerHTML = html;
}

export function renderAlgorithms() {
  const select = $(ids.algoSelect);
  select.innerHTML = '';
  for (const entry of state.algorithms) {
    const option = document.createElement('option');
    option.value = entry.id;
    option.textContent = algorithmOptionLabel(entry);
    select.appendChild(option);
  }
  selectSecurityLevel(state.securityLevel || 'quick');
}

export function toggleAdvancedSettings() {
  playSound('click');
  const panel = $(ids.advancedPanel);
  panel.hidden = !panel.hidden;
  setText(ids.advancedArrow, panel.hidden ? '▶' : '▼');
}
