// Sign-in: the form is sent by script with the sign-in marker in the X-CSRF-Token header
// (a plain form post from another site cannot carry it), then on to the dashboard.
import {api} from '../core/api.js';
import {t} from '../core/i18n.js';
import {clearFieldError, setFieldError, setFormError} from './field-errors.js';

export const signInMarker = 'login';

function failureText(code) {
  if (code === 'login_failed') return t('errors.login_failed');
  if (code === 'rate_limit') return t('errors.rate_limit');
  if (code === 'invalid_input') return t('errors.invalid_input');
  if (code === 'network') return t('errors.network');
  return t('errors.internal');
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
    try {
      await api('/api/v1/auth/login', {
        method: 'POST',
        token: signInMarker,
        body: {username: username.value, password: password.value},
        redirectOnExpiry: false,
      });
      const next = new URLSearchParams(window.location.search).get('next');
      window.location.assign(next && next.startsWith('/') && !next.startsWith('//') ? next : '/');
    } catch (error) {
      setFormError(form, failureText(error.code));
      password.value = '';
      (error.code === 'login_failed' ? username : password).focus();
      submit.disabled = false;
    }
  });
}
