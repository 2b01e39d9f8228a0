// Sign-in: the form is sent by script with the sign-in marker in the X-CSRF-Token header
// (a plain form post from another site cannot carry it), then on to the page the person
// came from, if it is one of this server's, else the dashboard.
import {t} from '../core/i18n.js';
import {pageLocale} from '../core/page.js';
import {clearFieldError, setFieldError, setFormError} from './field-errors.js';
import {signInTarget, waitPhrase} from './sign-in-rules.js';

export const signInMarker = 'login';

function failureText(failure) {
  const code = failure.code;
  if (code === 'login_failed') return t('errors.login_failed');
  if (code === 'rate_limit') {
    if (failure.retryAfter > 0) return t('sign_in_wait', {when: waitPhrase(failure.retryAfter, pageLocale())});
    return t('errors.rate_limit');
  }
  if (code === 'invalid_input') return t('errors.invalid_input');
  if (code === 'network') return t('errors.network');
  return t('errors.internal');
}

// Sends the sign-in; resolves to null when it succeeded, else to {code, retryAfter}. The
// request is made here rather than through the shared API client because a refusal for too
// many failures carries the seconds to wait ("retry_after") beside its code, and the page
// needs them.
async function signIn(username, password) {
  let response;
  try {
    response = await fetch('/api/v1/auth/login', {
      method: 'POST',
      credentials: 'same-origin',
      headers: {Accept: 'application/json', 'Content-Type': 'application/json', 'X-CSRF-Token': signInMarker},
      body: JSON.stringify({username, password}),
    });
  } catch {
    return {code: 'network', retryAfter: 0};
  }
  if (response.ok) return null;
  let error = {};
  try {
    const data = JSON.parse(await response.text());
    if (data && data.error) error = data.error;
  } catch {
    // Not an envelope: reported as an internal failure below.
  }
  return {code: error.code || 'internal', retryAfter: Number(error.retry_after) || 0};
}

export function startLogin(form) {
  const username = form.elements.username;
  const password = form.elements.password;
  const submit = form.querySelector('button[type="submit"]');
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    setFormError(form, '');
    clearFieldError(username);
    clearFieldError(password);
    let missing = null;
    if (password.value === '') {
      setFieldError(password, t('field_required'));
      missing = password;
    }
    if (username.value.trim() === '') {
      setFieldError(username, t('field_required'));
      missing = username;
    }
    if (missing) {
      missing.focus();
      return;
    }
    submit.disabled = true;
    const failure = await signIn(username.value, password.value);
    if (!failure) {
      const next = new URLSearchParams(window.location.search).get('next');
      window.location.assign(signInTarget(next, window.location.origin));
      return;
    }
    setFormError(form, failureText(failure));
    password.value = '';
    (failure.code === 'login_failed' ? username : password).focus();
    submit.disabled = false;
  });
}
