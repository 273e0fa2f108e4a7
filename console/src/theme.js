// Light and dark themes: the header switch, the settings selector and the stored choice.

import { $, ids, setText } from './ids.js';
import { t } from './i18n.js';
import { playSound } from './sounds.js';

export function initTheme() {
  const stored = localStorage.getItem('vorn_theme');
  // The default is shown but not stored, so a theme from the saved settings can
  // still take effect until the operator picks one (see applySettingsToForm).
  applyTheme(stored === null ? 'light' : stored, stored !== null);
}

export function applyTheme(theme, store = true) {
  const body = document.body;
  const dark = theme === 'dark';
  body.classList.toggle('theme-dark', dark);
  body.classList.toggle('theme-light', !dark);
  setText(ids.themeToggleIcon, dark ? '☀️' : '🌙');
  setText(ids.themeToggleLabel, dark ? t('header.light_mode', 'Light Mode') : t('header.dark_mode', 'Dark Mode'));
  $(ids.settingsThemeSelect).value = theme;
  if (store) localStorage.setItem('vorn_theme', theme);
}

export function toggleTheme() {
  playSound('click');
  applyTheme(document.body.classList.contains('theme-dark') ? 'light' : 'dark');
}

export function onSettingsThemeChange() {
  playSound('click');
  applyTheme($(ids.settingsThemeSelect).value);
}
