// Served as /assets/js/import-file.js: the expense import workspace ("data/import").
import {whenReady} from './core/page.js';
import {renderImport} from './import/page.js';
import {showCatalogueFailure, startWorkspacePage} from './workspace/start.js';

whenReady(async () => {
  const started = await startWorkspacePage((route) => route === 'data/import');
  if (!started) return;
  if (!started.catalogue) showCatalogueFailure(started.element);
  else await renderImport(started.element, {me: started.me});
});
