// The console's language: texts by key from /api/i18n, laid over the page's own English.
// Markup names its texts with data-i18n (text), data-i18n-html (text with inline tags),
// data-i18n-placeholder and data-i18n-title; scripts call t() with their English text.

import { state } from './store.js';

// A key's text in the current language, else the English given; "{name}" takes values[name].
export function t(key, english, values) {
  const own = state.i18nStrings[key];
  const text = typeof own === 'string' && own !== '' ? own : english;
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole);
}

// A count's text in the plural form the language gives it: keys "<key>.one",
// "<key>.other" (and ".zero", ".two", ".few", ".many" where a language has them), {n}
// the count. English gives "one" and "other".
export function tn(key, n, english, values) {
  let category = 'other';
  try {
    category = new Intl.PluralRules(state.currentLang || 'en').select(n);
  } catch (error) {
    category = n === 1 ? 'one' : 'other';
  }
  const all = Object.assign({ n }, values || {});
  const own = state.i18nStrings[key + '.' + category] || state.i18nStrings[key + '.other'];
  if (typeof own === 'string' && own !== '') return t('', own, all);
  return t('', n === 1 ? english.one : english.other, all);
}

// Each element's English as the page first had it, so that English comes back exactly,
// and what was last put there, so that a text a script has since changed is left alone.
const seen = new WeakMap();

function record(element) {
  let entry = seen.get(element);
  if (!entry) {
    entry = {
      text: element.textContent,
      html: element.innerHTML,
      placeholder: element.getAttribute('placeholder'),
      title: element.getAttribute('title'),
    };
    entry.applied = entry.text;
    seen.set(element, entry);
  }
  return entry;
}

export function applyTranslations(root = document) {
  for (const element of root.querySelectorAll('[data-i18n]')) {
    const entry = record(element);
    if (element.textContent !== entry.applied) continue;
    entry.applied = t(element.dataset.i18n, entry.text);
    element.textContent = entry.applied;
  }
  // Only our own catalogues reach here (built into the program), and each keeps the
  // English text's tags; the values inside (counts, sizes) are filled when shown.
  for (const element of root.querySelectorAll('[data-i18n-html]')) {
    element.innerHTML = t(element.dataset.i18nHtml, record(element).html);
  }
  for (const element of root.querySelectorAll('[data-i18n-placeholder]')) {
    element.setAttribute('placeholder', t(element.dataset.i18nPlaceholder, record(element).placeholder));
  }
  for (const element of root.querySelectorAll('[data-i18n-title]')) {
    element.setAttribute('title', t(element.dataset.i18nTitle, record(element).title));
  }
}

// The page's language and reading direction; Arabic reads right to left.
export function applyDirection(lang, direction) {
  const html = document.documentElement;
  html.lang = lang;
  html.dir = direction === 'rtl' ? 'rtl' : 'ltr';
}
