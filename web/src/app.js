// Served as /assets/js/app.js: every signed-in page. It draws the frame (menu, user,
// sign-out) once, then the page's own part (the workspace of the dashboard, the records,
// reports, history, import, export and plugins, or the forms of the settings page), and
// draws the pages the user moves to in place of the one on display.
import {catalogueLoaded} from './core/catalogue.js';
import {whenReady} from './core/page.js';
import {pageChanged, startFrame} from './layout/frame.js';
import {lookup} from './records/lookups.js';
import {startNavigation} from './workspace/navigation.js';
import {startWorkspace} from './workspace/router.js';

let first = true;

// The currencies name and format the money of nearly every page; once the first page of the
// tab is drawn, they are read while nothing else is, for the pages that follow.
function readCurrenciesWhenIdle() {
  const idle = window.requestIdleCallback || ((callback) => setTimeout(callback, 200));
  idle(() => {
    if (catalogueLoaded()) lookup('currencies');
  });
}

async function showPage() {
  const firstPage = first;
  if (!first) pageChanged();
  first = false;
  if (document.querySelector('#main form.restore-form, #settings-form')) {
    const {startPageForms} = await import('./parts/forms.js');
    startPageForms();
  }
  await startWorkspace();
  if (firstPage) readCurrenciesWhenIdle();
}

whenReady(() => {
  startFrame();
  startNavigation(showPage);
});
