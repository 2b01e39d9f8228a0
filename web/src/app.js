// Served as /assets/js/app.js: the workspace pages (dashboard, records, history, plugins).
import {whenReady} from './core/page.js';
import {startWorkspace} from './workspace/router.js';

whenReady(() => {
  startWorkspace();
});
