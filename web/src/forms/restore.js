// Restoring a backup: the chosen database file goes to the server as it is, with the token
// the page carries; a configured confirmation must be accepted first. Afterwards everybody
// signs in again.
import {api} from '../core/api.js';
import {confirmAction} from '../core/confirm.js';
import {errorText, t} from '../core/i18n.js';
import {flash} from '../core/messages.js';
import {clearFieldError, setFieldError, setFormError} from './field-errors.js';

export function startRestore(form) {
  const file = form.querySelector('input[type="file"]');
  const submit = form.querySelector('button[type="submit"]');
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    event.stopPropagation();
    setFormError(form, '');
    clearFieldError(file);
    if (!file.files.length) {
      setFieldError(file, t('restore_choose_file'));
      file.focus();
      return;
    }
    const confirmation = form.dataset.confirmation || '';
    if (confirmation) {
      const sure = await confirmAction({
        title: t('restore_title'),
        text: confirmation,
        confirmLabel: t('restore'),
        cancelLabel: t('cancel'),
      });
      if (!sure) return;
    }
    submit.disabled = true;
    form.setAttribute('aria-busy', 'true');
    try {
      await api(form.dataset.restoreUrl, {
        method: 'POST',
        body: file.files[0],
        contentType: 'application/octet-stream',
        token: form.dataset.restoreToken,
        redirectOnExpiry: false,
      });
      flash(t('restore_done'), 'success');
      window.location.assign('/login');
    } catch (error) {
      setFormError(form, errorText(error));
      submit.disabled = false;
      form.removeAttribute('aria-busy');
    }
  });
}
