// The page's message area: confirmations and errors that are not tied to one field.
// A message survives one navigation through sessionStorage ("flash"), so that
// "Saved" still shows after the page that saved has sent the browser on.
//
// What changed on the page is said to a screen reader through the page's one status region
// (#page-status, polite, in every page the server renders, so that it is there before
// anything is said in it): the messages, and what a page says once it has drawn ("12
// entries"). The workspace itself is no live region, so that a page drawn again is not read
// out whole.
import {h} from './dom.js';
import {errorText, t} from './i18n.js';

const flashKey = 'zentally.flash';

function area() {
  let element = document.getElementById('messages');
  if (!element) {
    element = h('div', {id: 'messages', class: 'messages'});
    (document.querySelector('main') || document.body).prepend(element);
  }
  return element;
}

function statusRegion() {
  let element = document.getElementById('page-status');
  if (!element) {
    element = h('p', {id: 'page-status', class: 'visually-hidden', role: 'status'});
    area().after(element);
  }
  return element;
}

// Says `text` through the page's status region.
export function announce(text) {
  statusRegion().textContent = text;
}

// kind: "success", "error" or "info"; the message is announced as well.
export function showMessage(text, kind = 'info') {
  const close = h('button', {type: 'button', class: 'message-close', 'aria-label': t('dismiss')}, '×');
  const shown = h('span', {class: 'message-text'}, text);
  const message = h('div', {class: `message message-${kind}`}, shown, close);
  close.addEventListener('click', () => message.remove());
  const target = area();
  target.replaceChildren(message);
  announce(shown.textContent);
  return message;
}

// A note that stands in the place of a part of the page the server did not give (a refusal
// or a failed request, `error`), saying why; announced when it appears.
export function failureNote(error) {
  return h('p', {class: 'form-error', role: 'alert'}, errorText(error));
}

export function clearMessages() {
  const element = document.getElementById('messages');
  if (element) element.replaceChildren();
}

// Says the text of `element` through the status region whenever it changes: for a line that
// tells what happened to one part of a page (a preview's count, a download), shown where it
// belongs and said where the page says everything. Returns `element`.
export function sayChanges(element) {
  new MutationObserver(() => {
    const text = element.textContent.trim();
    if (text && !element.hidden) announce(text);
  }).observe(element, {childList: true, characterData: true, subtree: true});
  return element;
}

// What the status region says once a list has drawn its rows: how many the list holds.
export function announceEntries(count, locale) {
  const values = {count: new Intl.NumberFormat(locale).format(count)};
  announce(
    new Intl.PluralRules(locale).select(count) === 'one'
      ? t('entries_listed_one', values)
      : t('entries_listed', values),
  );
}

export function flash(text, kind = 'success') {
  try {
    sessionStorage.setItem(flashKey, JSON.stringify({text, kind}));
  } catch {
    // Private modes may refuse storage; the message is then simply not carried over.
  }
}

export function showFlash() {
  let stored = null;
  try {
    stored = sessionStorage.getItem(flashKey);
    sessionStorage.removeItem(flashKey);
  } catch {
    // Storage refused (private modes): there is no message carried over.
    stored = null;
  }
  if (!stored) return;
  try {
    const {text, kind} = JSON.parse(stored);
    if (text) showMessage(text, kind);
  } catch {
    // A damaged entry is dropped.
  }
}
