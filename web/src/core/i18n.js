// Texts of the user's language. Signed-in pages fetch the whole locale from the API;
// public pages (sign-in, setup) carry the few texts they need in hidden elements of the
// class page-texts that the templates fill from the locale files.
import {api} from './api.js';
import {localeId, signedIn} from './page.js';

let texts = {};

function textsFromPage() {
  const found = {};
  for (const element of document.querySelectorAll('.page-texts [data-key]')) {
    found[element.dataset.key] = element.textContent;
  }
  return found;
}

export async function loadTexts() {
  texts = textsFromPage();
  if (signedIn()) {
    try {
      Object.assign(texts, await api(`/api/v1/i18n/${encodeURIComponent(localeId())}`));
    } catch {
      // Keys then show as they are; the page stays usable.
    }
  }
  return texts;
}

// Puts the texts of `found` (key to text) in place of the page's: for the unit tests, which
// have no page to read them from.
export function useTexts(found) {
  texts = {...found};
}

// The text for `key` with "{name}" placeholders filled from `values`; the key itself when
// the locale has no such text.
export function t(key, values) {
  const text = Object.prototype.hasOwnProperty.call(texts, key) ? texts[key] : key;
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}

// True when the locale has a text for `key`.
export function hasText(key) {
  return Object.prototype.hasOwnProperty.call(texts, key);
}

// The message for an API failure: the locale's text for its code.
export function errorText(error) {
  if (error && error.code === 'network') return t('errors.network');
  const key = `errors.${error && error.code ? error.code : 'internal'}`;
  if (hasText(key)) return t(key);
  return (error && error.message) || t('errors.internal');
}
