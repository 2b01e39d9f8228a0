// Served as /assets/js/import-file.js: the expense import workspace ("data/import").
import {h, replace} from './core/dom.js';
import {loadTexts, t} from './core/i18n.js';
import {signedIn, whenReady, workspace} from './core/page.js';

whenReady(async () => {
  const target = workspace();
  if (!target || target.route !== 'data/import' || !signedIn()) return;
  await loadTexts();
  // The previewed import arrives with a later version of the front end.
  replace(target.element, h('p', {class: 'notice'}, t('workspace_unavailable')));
});
