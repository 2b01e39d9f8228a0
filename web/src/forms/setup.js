// First-run setup: language switching, a live check of the password rule (the shortest
// password in bytes, which the server writes into the password field's
// data-shortest-password) and its confirmation, errors next to the fields, and the
// submission to /setup.
import {t} from '../core/i18n.js';
import {byteLength} from '../core/format.js';
import {flash} from '../core/messages.js';
import {isInvalid} from '../core/field.js';
import {clearFieldError, setFieldError, setFormError} from './field-errors.js';

function passwordState(password, confirmation, shortestPassword) {
  return {
    longEnough: byteLength(password) >= shortestPassword,
    matches: password !== '' && password === confirmation,
  };
}

// The setup answers errors as HTML pages; their status tells what went wrong.
function failureText(status) {
  if (status === 403) return t('setup_token_expired');
  if (status === 404 || status === 409) return t('setup_done_already');
  if (status === 422) return t('errors.invalid_input');
  if (status === 0) return t('errors.network');
  return t('errors.internal');
}

export function startSetup(form) {
  const {lang, username, password} = form.elements;
  const confirmation = form.elements.password_confirm;
  const rule = document.getElementById('password-rule');
  const submit = form.querySelector('button[type="submit"]');
  const shortestPassword = Number(password.dataset.shortestPassword);

  if (lang) {
    lang.addEventListener('change', () => {
      window.location.assign(`/setup?lang=${encodeURIComponent(lang.value)}`);
    });
  }

  function updateRule() {
    if (!rule) return;
    const state = passwordState(password.value, confirmation ? confirmation.value : '', shortestPassword);
    const bytes = byteLength(password.value);
    rule.textContent = state.longEnough
      ? t('password_rule_met')
      : t('password_rule_count', {count: bytes, minimum: shortestPassword});
    rule.classList.toggle('rule-met', state.longEnough);
  }
  password.addEventListener('input', () => {
    updateRule();
    if (isInvalid(password) && byteLength(password.value) >= shortestPassword) clearFieldError(password);
  });
  if (confirmation) {
    confirmation.addEventListener('input', () => {
      if (isInvalid(confirmation) && confirmation.value === password.value) clearFieldError(confirmation);
    });
  }
  updateRule();

  function validate() {
    const problems = [];
    for (const control of form.querySelectorAll('input, select')) {
      if (control.type === 'hidden' || control.type === 'file' || control.closest('.restore-form')) continue;
      clearFieldError(control);
    }
    if (username.value.trim() === '') problems.push([username, t('field_required')]);
    if (byteLength(password.value) < shortestPassword) problems.push([password, t('errors.password_length')]);
    if (confirmation && confirmation.value !== password.value) problems.push([confirmation, t('password_mismatch')]);
    for (const [control, text] of problems) setFieldError(control, text);
    return problems.length ? problems[0][0] : null;
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    setFormError(form, '');
    const invalid = validate();
    if (invalid) {
      invalid.focus();
      return;
    }
    const body = new URLSearchParams();
    for (const [name, value] of new FormData(form)) {
      if (name === 'password_confirm') continue;
      body.append(name, value);
    }
    submit.disabled = true;
    form.setAttribute('aria-busy', 'true');
    let response;
    try {
      response = await fetch(form.action || '/setup', {
        method: 'POST',
        body,
        credentials: 'same-origin',
        headers: {'Content-Type': 'application/x-www-form-urlencoded'},
      });
    } catch {
      // No answer at all: said below as a network failure (status 0).
      response = null;
    }
    form.removeAttribute('aria-busy');
    submit.disabled = false;
    if (response && response.ok && new URL(response.url).pathname === '/login') {
      // The sign-in page says what just happened, so the new administrator knows where he is.
      flash(t('setup_created'), 'success');
      window.location.assign('/login');
      return;
    }
    const status = response ? response.status : 0;
    setFormError(form, failureText(status));
    const alert = form.querySelector('.form-error');
    if (alert) {
      alert.setAttribute('tabindex', '-1');
      alert.focus();
    }
  });
}
