// Fills the workspace element of a workspace page according to its route. The pages that
// need much code of their own (the import with its bank-file readers, the charts of the
// reports and of an account's history, the export) load it when one of them opens, at the
// same time as the page's texts, user and catalogue.
import {h, replace} from '../core/dom.js';
import {t} from '../core/i18n.js';
import {workspace} from '../core/page.js';
import {parseRecordRoute} from '../records/catalogue.js';
import {pageNumber} from './navigation.js';
import {drawPage} from './pages.js';
import {startWorkspacePage} from './start.js';

// The code a route needs beyond this script, as the promise of its module; null for one that
// needs none. Record routes are told apart only once the catalogue is there, so an account's
// history is recognised by its ending.
function codeFor(route) {
  if (route === 'data/import') return import('../parts/import.js');
  if (route === 'data/export') return import('../parts/export.js');
  if (route.startsWith('reports/') || route.endsWith('/history')) return import('../parts/charts.js');
  return null;
}

// The module `code` promises; null after showing in `element` that it could not be loaded.
// On a page drawn in place the part may be gone from a server upgraded meanwhile: the page is
// loaded anew then, with the scripts the server has now.
async function loaded(code, element) {
  try {
    return await code;
  } catch {
    if (pageNumber() > 1) window.location.reload();
    else replace(element, h('p', {class: 'form-error', role: 'alert'}, t('errors.network')));
    return null;
  }
}

function unknown(element) {
  replace(element, h('p', {class: 'notice'}, t('workspace_unavailable')));
}

export async function startWorkspace() {
  const target = workspace();
  if (!target) return;
  const code = codeFor(target.route);
  // Waited for below, where the route needs it; a failure is shown there.
  if (code) code.catch(() => {});
  const started = await startWorkspacePage();
  if (!started) return;
  if (await drawPage(started)) return;
  const {element, route, me} = started;
  const module = code && (await loaded(code, element));
  if (code && !module) return;
  const record = parseRecordRoute(route);
  if (module && record && record.history) return module.renderHistory(element, {type: record.type, id: record.id, me});
  if (module && route === 'data/export') return module.renderExport(element, {me});
  if (module && route === 'data/import') return module.renderImport(element, {me});
  if (module && module.isReportRoute && module.isReportRoute(route)) return module.renderReport(element, route);
  // A route this version of the front end does not know.
  unknown(element);
}
