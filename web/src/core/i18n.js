// Texts of the user's language. Signed-in pages fetch the whole locale from the API once per
// tab (the pages that follow in the same tab are drawn in place and keep it); public pages
// (sign-in, setup) carry the few texts they need in hidden elements of the class page-texts
// that the templates fill from the locale files, and so may the pages drawn in place.
import {api} from './api.js';
import {localeId, signedIn} from './page.js';

const pageTexts = {}; // from the pages shown in this tab
let texts = {}; // the locale's, which take precedence
let fetched = null;

function textsFromPage() {
  const found = {};
  for (const element of document.querySelectorAll('.page-texts [data-key]')) {
    found[element.dataset.key] = element.textContent;
  }
  return found;
}

// The locale's texts from the server, asked once; a failed answer is asked again next time.
function localeTexts() {
  if (!fetched) {
    fetched = api(`/api/v1/i18n/${encodeURIComponent(localeId())}`).catch(() => {
      // Keys then show as they are; the page stays usable.
      fetched = null;
      return {};
    });
  }
  return fetched;
}

export async function loadTexts() {
  // The page's own texts count at once; the locale's follow.
  Object.assign(pageTexts, textsFromPage());
  if (signedIn()) texts = await localeTexts();
}

// Puts the texts of `found` (key to text) in place of the page's: for the unit tests, which
// have no page to read them from.
export function useTexts(found) {
  texts = {...found};
}

// The text for `key` with "{name}" placeholders filled from `values`; the key itself when
// the locale has no such text.
export function t(key, values) {
  const text = hasText(key) ? lookupText(key) : key;
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}

// True when the locale has a text for `key`.
export function hasText(key) {
  return Object.prototype.hasOwnProperty.call(texts, key) || Object.prototype.hasOwnProperty.call(pageTexts, key);
}

function lookupText(key) {
  return Object.prototype.hasOwnProperty.call(texts, key) ? texts[key] : pageTexts[key];
}

// The message for an API failure: the locale's text for its code.
export function errorText(error) {
  if (error && error.code === 'network') return t('errors.network');
  const key = `errors.${error && error.code ? error.code : 'internal'}`;
  if (hasText(key)) return t(key);
  return (error && error.message) || t('errors.internal');
}
