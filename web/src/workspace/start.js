// The start every workspace script makes (app.js for most routes, import-file.js for the
// import): find the page's workspace, then at once load the interface's texts, ask who is
// signed in and read the server's catalogue.
import {api} from '../core/api.js';
import {catalogueFailure, loadCatalogue} from '../core/catalogue.js';
import {h, replace} from '../core/dom.js';
import {errorText, loadTexts} from '../core/i18n.js';
import {signedIn, workspace} from '../core/page.js';

// Resolves to {element, route, me, catalogue} for a signed-in workspace page whose route
// `takes` accepts, with `me` null when the server could not say who is signed in and
// `catalogue` null when it could not give its catalogue (the page then shows what it can
// without them); null for any other page, which the script leaves alone.
export async function startWorkspacePage(takes) {
  const target = workspace();
  if (!target || !signedIn() || !takes(target.route)) return null;
  const [, me, catalogue] = await Promise.all([loadTexts(), api('/api/v1/auth/me').catch(() => null), loadCatalogue()]);
  return {element: target.element, route: target.route, me, catalogue};
}

// Fills `element` with the reason a page drawn from the catalogue cannot be shown.
export function showCatalogueFailure(element) {
  replace(element, h('p', {class: 'form-error', role: 'alert'}, errorText(catalogueFailure())));
}
