// Served as /assets/js/import-file.js: the expense import workspace ("data/import").
import {api} from './core/api.js';
import {loadTexts} from './core/i18n.js';
import {signedIn, whenReady, workspace} from './core/page.js';
import {renderImport} from './import/page.js';

whenReady(async () => {
  const target = workspace();
  if (!target || target.route !== 'data/import' || !signedIn()) return;
  await loadTexts();
  let me = null;
  try {
    me = await api('/api/v1/auth/me');
  } catch {
    me = null;
  }
  await renderImport(target.element, {me});
});
