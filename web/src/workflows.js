// Served as /assets/js/workflows.js: the server-rendered forms (sign-in, setup, settings,
// backup restore).
import {relabelCurrencySelect} from './core/currency.js';
import {loadTexts} from './core/i18n.js';
import {pageLocale, whenReady} from './core/page.js';
import {startLogin} from './forms/login.js';
import {startRestore} from './forms/restore.js';
import {startSettings} from './forms/settings.js';
import {startSetup} from './forms/setup.js';

whenReady(async () => {
  const login = document.getElementById('login-form');
  const setup = document.getElementById('setup-form');
  const settings = document.getElementById('settings-form');
  const restore = document.querySelector('form.restore-form');
  const forms = [login, setup, settings, restore].filter(Boolean);
  if (!forms.length) return;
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
});
