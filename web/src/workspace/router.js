// Fills the workspace element of a workspace page according to its route.
import {h, replace} from '../core/dom.js';
import {t} from '../core/i18n.js';
import {renderExport} from '../export/page.js';
import {parseRecordRoute} from '../records/catalogue.js';
import {renderList} from '../records/list.js';
import {renderRecord} from '../records/record.js';
import {isReportRoute, renderReport} from '../reports/page.js';
import {renderBudget} from './budget.js';
import {renderDashboard} from './dashboard.js';
import {renderHistory} from './history.js';
import {renderRegister} from './register.js';
import {renderOwnAccount} from './own-account.js';
import {renderPlugins} from './plugins.js';
import {showCatalogueFailure, startWorkspacePage} from './start.js';

// Routes served by another script of the page.
const foreignRoutes = new Set(['data/import']);

export async function startWorkspace() {
  const started = await startWorkspacePage((route) => !foreignRoutes.has(route));
  if (!started) return;
  const {element, route, me, catalogue} = started;
  if (route === 'dashboard') return renderDashboard(element, {me});
  if (route === 'plugins') return renderPlugins(element);
  // Every other page is drawn from the server's catalogue.
  if (!catalogue) return showCatalogueFailure(element);
  if (route === 'my-account') return renderOwnAccount(element, {me});
  const record = parseRecordRoute(route);
  if (record && record.history) return renderHistory(element, {type: record.type, id: record.id, me});
  if (record && record.register) return renderRegister(element, {type: record.type, id: record.id});
  if (record && record.id) return renderRecord(element, {type: record.type, id: record.id, me});
  // The budgets are set and read by month on a page of their own; a budget row's own page
  // stays the record page.
  if (record && record.type.path === 'budgets') return renderBudget(element, {me});
  if (record) return renderList(element, {type: record.type, me});
  if (isReportRoute(route)) return renderReport(element, route);
  if (route === 'data/export') return renderExport(element, {me});
  // A route this version of the front end does not know.
  replace(element, h('p', {class: 'notice'}, t('workspace_unavailable')));
}
