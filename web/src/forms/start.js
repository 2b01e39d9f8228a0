// The forms the server renders into its pages (sign-in, first-run setup, settings, backup
// restore), started wherever they appear: on the public pages by workflows.js, on the
// signed-in settings page, also when it is drawn in place, by app.js.
import {relabelCurrencySelect} from '../core/currency.js';
import {loadTexts} from '../core/locale-texts.js';
import {pageLocale} from '../core/page.js';
import {startLogin} from './login.js';
import {startRestore} from './restore.js';
import {startSettings} from './settings.js';
import {startSetup} from './setup.js';

// The forms on the page now, or an empty list.
export function pageForms() {
  return [
    document.getElementById('login-form'),
    document.getElementById('setup-form'),
    document.getElementById('settings-form'),
    document.querySelector('form.restore-form'),
  ].filter(Boolean);
}

export async function startPageForms() {
  const forms = pageForms();
  if (!forms.length) return;
  const [login, setup, settings] = ['login-form', 'setup-form', 'settings-form'].map((id) =>
    forms.find((form) => form.id === id),
  );
  const restore = forms.find((form) => form.classList.contains('restore-form'));
  // A form sent while the texts are still loading would otherwise go out as a plain
  // browser submission; hold it and send it again once the form's own handler is in place.
  const held = new Set();
  const hold = (event) => {
    event.preventDefault();
    held.add(event.target);
  };
  for (const form of forms) form.addEventListener('submit', hold);
  for (const select of document.querySelectorAll('select[name="default_currency"]'))
    relabelCurrencySelect(select, pageLocale());
  await loadTexts();
  if (login) startLogin(login);
  if (setup) startSetup(setup);
  if (settings) startSettings(settings);
  if (restore) startRestore(restore);
  for (const form of forms) form.removeEventListener('submit', hold);
  for (const form of held) form.requestSubmit();
}
