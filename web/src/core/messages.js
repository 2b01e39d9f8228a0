// The page's message area: confirmations and errors that are not tied to one field.
// A message survives one navigation through sessionStorage ("flash"), so that
// "Saved" still shows after the page that saved has sent the browser on.
import {h} from './dom.js';
import {errorText, t} from './i18n.js';

const flashKey = 'zentally.flash';

function area() {
  let element = document.getElementById('messages');
  if (!element) {
    element = h('div', {id: 'messages', class: 'messages', role: 'status', 'aria-live': 'polite'});
    (document.querySelector('main') || document.body).prepend(element);
  }
  return element;
}

// kind: "success", "error" or "info". Errors are announced at once (role alert).
export function showMessage(text, kind = 'info') {
  const close = h('button', {type: 'button', class: 'message-close', 'aria-label': t('dismiss')}, '×');
  const message = h(
    'div',
    {class: `message message-${kind}`, role: kind === 'error' ? 'alert' : null},
    h('span', {class: 'message-text'}, text),
    close,
  );
  close.addEventListener('click', () => message.remove());
  const target = area();
  target.replaceChildren(message);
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
