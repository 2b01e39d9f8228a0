// Served as /assets/js/workflows.js: the server-rendered forms (sign-in, setup, settings,
// backup restore).
import {loadTexts} from './core/i18n.js';
import {whenReady} from './core/page.js';
import {startLogin} from './forms/login.js';
import {startRestore} from './forms/restore.js';
import {startSettings} from './forms/settings.js';
import {startSetup} from './forms/setup.js';

whenReady(async () => {
  const login = document.getElementById('login-form');
  const setup = document.getElementById('setup-form');
  const settings = document.getElementById('settings-form');
  const restore = document.querySelector('form.restore-form');
  if (!login && !setup && !settings && !restore) return;
  await loadTexts();
  if (login) startLogin(login);
  if (setup) startSetup(setup);
  if (settings) startSettings(settings);
  if (restore) startRestore(restore);
});
