// The instance settings form: changes are sent as one PATCH; a new language or theme
// reloads the page so that it shows at once.
import {api} from '../core/api.js';
import {errorText, t} from '../core/i18n.js';
import {flash, showMessage} from '../core/messages.js';
import {setFieldError, clearFieldError, setFormError} from './field-errors.js';

export function startSettings(form) {
  const initial = new Map([...new FormData(form)].map(([name, value]) => [name, value]));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    setFormError(form, '');
    for (const control of form.elements) if (control.name) clearFieldError(control);
    const body = {};
    for (const [name, value] of new FormData(form)) {
      if (value === initial.get(name)) continue;
      body[name] = name === 'default_currency' ? (value === '' ? null : Number(value)) : value;
    }
    if (!Object.keys(body).length) {
      showMessage(t('nothing_changed'), 'info');
      return;
    }
    const submit = form.querySelector('button[type="submit"]');
    submit.disabled = true;
    try {
      await api('/api/v1/settings', {method: 'PATCH', body});
      if ('lang' in body || 'theme' in body || 'instance_name' in body) {
        flash(t('saved'), 'success');
        window.location.reload();
        return;
      }
      for (const [name, value] of new FormData(form)) initial.set(name, value);
      showMessage(t('saved'), 'success');
    } catch (error) {
      const control =
        error.code === 'invalid_reference' || error.code === 'constraint' ? form.elements.default_currency : null;
      if (control) {
        setFieldError(control, errorText(error));
        control.focus();
      } else {
        setFormError(form, errorText(error));
      }
    } finally {
      submit.disabled = false;
    }
  });
}
