// The pages of the signed-in workspace that app.js draws with code of its own, by route; the
// router loads a part for the others. Every part re-exports drawPage, which reaches all the
// code the pages share, so that the bundler keeps that code in one part beside app.js rather
// than in several small ones (see web/tools/bundle.js).
import {parseRecordRoute} from '../records/catalogue.js';
import {renderList} from '../records/list.js';
import {renderRecord} from '../records/record.js';
import {renderBudget} from './budget.js';
import {renderChanges} from './changes.js';
import {renderDashboard} from './dashboard.js';
import {renderOwnAccount} from './own-account.js';
import {renderPlugins} from './plugins.js';
import {renderRegister} from './register.js';
import {renderTrash} from './trash.js';
import {showCatalogueFailure} from './start.js';

// Draws the page `started` names (what startWorkspacePage resolved to) and resolves to true,
// or resolves to false at once, drawing nothing, for a page whose code is in a part.
export async function drawPage({element, route, me, catalogue}) {
  const draw = pageFor(route, catalogue);
  if (!draw) return false;
  await draw(element, me);
  return true;
}

function pageFor(route, catalogue) {
  if (route === 'dashboard') return (element, me) => renderDashboard(element, {me});
  if (route === 'plugins') return (element) => renderPlugins(element);
  // Every other page is drawn from the server's catalogue.
  if (!catalogue) return (element) => showCatalogueFailure(element);
  if (route === 'my-account') return (element, me) => renderOwnAccount(element, {me});
  if (route === 'trash') return (element, me) => renderTrash(element, {me});
  if (route === 'changes') return (element, me) => renderChanges(element, {me});
  const record = parseRecordRoute(route);
  // An account's history has its charts in a part.
  if (!record || record.history) return null;
  const {type, id} = record;
  if (record.register) return (element) => renderRegister(element, {type, id});
  if (id) return (element, me) => renderRecord(element, {type, id, me});
  // The budgets are set and read by month on a page of their own; a budget row's own page
  // stays the record page.
  if (type.path === 'budgets') return (element, me) => renderBudget(element, {me});
  return (element, me) => renderList(element, {type, me});
}
