// Texts of the user's language, and the messages of API failures in it. Public pages (sign-in,
// setup) carry the few texts they need in hidden elements of the class page-texts that the
// templates fill from the locale files, and so may the pages drawn in place; signed-in pages
// get the whole locale from the API (core/locale-texts.js, which asks for it: this module asks
// nothing, so that the API client can show its texts).
const pageTexts = {}; // from the pages shown in this tab
let texts = {}; // the locale's, which take precedence

function textsFromPage() {
  const found = {};
  for (const element of document.querySelectorAll('.page-texts [data-key]')) {
    found[element.dataset.key] = element.textContent;
  }
  return found;
}

// Adds the texts the page on display carries to those of the pages shown before it.
export function readPageTexts() {
  Object.assign(pageTexts, textsFromPage());
}

// Puts the texts of `found` (key to text) in place of the locale's: the locale's texts from
// the server, or those the unit tests read, which have no server to ask.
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
