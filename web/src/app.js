// Served as /assets/js/app.js: every signed-in page. It draws the frame (menu, user,
// sign-out) once, then the page's own part (the workspace of the dashboard, the records,
// reports, history, import, export and plugins, or the forms of the settings page), and
// draws the pages the user moves to in place of the one on display.
import {whenReady} from './core/page.js';
import {pageChanged, startFrame} from './layout/frame.js';
import {startNavigation} from './workspace/navigation.js';
import {startWorkspace} from './workspace/router.js';

let first = true;

async function showPage() {
  if (!first) pageChanged();
  first = false;
  if (document.querySelector('#main form.restore-form, #settings-form')) {
    const {startPageForms} = await import('./parts/forms.js');
    startPageForms();
  }
  return startWorkspace();
}

whenReady(() => {
  startFrame();
  startNavigation(showPage);
});
