// Served as /assets/js/workflows.js: the public pages (sign-in, first-run setup and the
// restore it offers): their forms, and the message carried over from the page before (the
// backup that was restored).
import {loadTexts} from './core/locale-texts.js';
import {showFlash} from './core/messages.js';
import {whenReady} from './core/page.js';
import {startPageForms} from './forms/start.js';

whenReady(async () => {
  const forms = startPageForms();
  await loadTexts();
  showFlash();
  await forms;
});
