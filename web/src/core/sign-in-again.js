// Signing in again in place when the session ended while the page was open: a modal
// <dialog> asks for the password of the user the page was signed in as, so that the request
// that found the session ended can be sent again and nothing typed on the page is lost.
// The dialog lives in the document, not in this module: every bundle of the page has its own
// copy of the module, and requests of several bundles that fail together wait for one dialog.
import {h} from './dom.js';
import {field, formError, showFormError} from './field.js';
import {t} from './i18n.js';
import {setCsrfToken} from './page.js';

const dialogId = 'sign-in-again';
const signedInValue = 'signed-in';

// Remembers who the page is signed in as, from an answer of /api/v1/auth/me. Kept on the
// page for the same reason as the dialog.
export function rememberUser(me) {
  if (me && typeof me.username === 'string' && me.username !== '')
    document.documentElement.dataset.username = me.username;
}

export function rememberedUser() {
  return document.documentElement.dataset.username || '';
}

function failureText(code) {
  if (code === 'login_failed') return t('errors.login_failed');
  if (code === 'rate_limit') return t('errors.rate_limit');
  if (code === 'network') return t('errors.network');
  return t('errors.internal');
}

// `signIn(username, password)` resolves to the answer of the sign-in request or throws an
// ApiError (passed in, so that this module needs no API client of its own).
function openDialog(username, signIn) {
  const opener = document.activeElement;
  const password = h('input', {
    type: 'password',
    id: `${dialogId}-password`,
    name: 'password',
    autocomplete: 'current-password',
    required: true,
  });
  const error = formError();
  const submit = h('button', {type: 'submit', class: 'button button-primary'}, t('sign_in_again.submit'));
  const cancel = h('button', {type: 'button', class: 'button'}, t('cancel'));
  const form = h(
    'form',
    {class: 'sign-in-again-form', method: 'dialog'},
    h('h2', {id: `${dialogId}-title`}, t('sign_in_again.title')),
    h('p', {}, t('sign_in_again.text', {username})),
    error,
    field({label: t('password'), control: password, error: false}).wrapper,
    h('div', {class: 'actions'}, cancel, submit),
  );
  const dialog = h(
    'dialog',
    {id: dialogId, class: 'confirm sign-in-again', 'aria-labelledby': `${dialogId}-title`},
    form,
  );
  cancel.addEventListener('click', () => dialog.close('cancel'));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (password.value === '') {
      password.focus();
      return;
    }
    submit.disabled = true;
    showFormError(error);
    try {
      const answer = await signIn(username, password.value);
      setCsrfToken(answer && answer.csrf);
      dialog.close(signedInValue);
    } catch (failure) {
      showFormError(error, failureText(failure.code));
      password.value = '';
      password.focus();
      submit.disabled = false;
    }
  });
  dialog.addEventListener('close', () => {
    dialog.remove();
    if (opener && typeof opener.focus === 'function') opener.focus();
  });
  document.body.appendChild(dialog);
  dialog.showModal();
  password.focus();
  return dialog;
}

// Asks the remembered user to sign in again; resolves to true once signed in (the page then
// carries the new request-protection token), false when the user cancelled or nobody is
// remembered.
export function signInAgain(signIn) {
  const username = rememberedUser();
  if (!username) return Promise.resolve(false);
  const dialog = document.getElementById(dialogId) || openDialog(username, signIn);
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === signedInValue), {once: true});
  });
}
