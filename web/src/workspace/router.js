// Fills the workspace element of a workspace page according to its route.
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {loadTexts, t} from '../core/i18n.js';
import {signedIn, workspace} from '../core/page.js';
import {renderExport} from '../export/page.js';
import {parseRecordRoute} from '../records/catalogue.js';
import {renderList} from '../records/list.js';
import {renderRecord} from '../records/record.js';
import {isReportRoute, renderReport} from '../reports/page.js';
import {renderDashboard} from './dashboard.js';
import {renderHistory} from './history.js';
import {renderPlugins} from './plugins.js';

// Routes served by another script of the page.
const foreignRoutes = new Set(['data/import']);

export async function startWorkspace() {
  const target = workspace();
  if (!target || !signedIn() || foreignRoutes.has(target.route)) return;
  await loadTexts();
  let me = null;
  try {
    me = await api('/api/v1/auth/me');
  } catch {
    me = null;
  }
  const {element, route} = target;
  if (route === 'dashboard') return renderDashboard(element, {me});
  if (route === 'plugins') return renderPlugins(element);
  const record = parseRecordRoute(route);
  if (record && record.history) return renderHistory(element, {type: record.type, id: record.id, me});
  if (record && record.id) return renderRecord(element, {type: record.type, id: record.id, me});
  if (record) return renderList(element, {type: record.type, me});
  if (isReportRoute(route)) return renderReport(element, route);
  if (route === 'data/export') return renderExport(element, {me});
  // A route this version of the front end does not know.
  replace(element, h('p', {class: 'notice'}, t('workspace_unavailable')));
}
