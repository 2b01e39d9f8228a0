// The start of every workspace page: find the page's workspace, then at once load the
// interface's texts, ask who is signed in and read the server's catalogue. Each of the three
// is asked once per tab; the pages drawn in place after the first one get the same answers.
import {api} from '../core/api.js';
import {catalogueFailure, loadCatalogue} from '../core/catalogue.js';
import {h, replace} from '../core/dom.js';
import {errorText} from '../core/i18n.js';
import {loadTexts} from '../core/locale-texts.js';
import {showMessage} from '../core/messages.js';
import {signedIn, workspace} from '../core/page.js';

let user = null;
let userFailure = null; // why the server could not say who is signed in
let read = null;

// The catalogue, read once per tab like the user; a failed read is tried again next time.
function tabCatalogue() {
  if (!read) {
    read = loadCatalogue().then((answer) => {
      if (!answer) read = null;
      return answer;
    });
  }
  return read;
}

// Who is signed in (GET /api/v1/auth/me), asked once per tab: the same object for every
// page, so that a change the user makes to himself (his display name) shows on the pages
// that follow. Resolves to null when the server could not say; the next call asks again.
export function signedInUser() {
  if (!user) {
    user = api('/api/v1/auth/me', {signal: null}).catch((error) => {
      user = null;
      userFailure = error;
      return null;
    });
  }
  return user;
}

// Resolves to {element, route, me, catalogue} for a signed-in workspace page, with `me` null
// when the server could not say who is signed in and `catalogue` null when it could not give
// its catalogue (the page then shows what it can without them); null for any other page.
export async function startWorkspacePage() {
  const target = workspace();
  if (!target || !signedIn()) return null;
  const [, me, catalogue] = await Promise.all([loadTexts(), signedInUser(), tabCatalogue()]);
  // The page shows what it can without the user; it says why that is less than usual.
  if (!me && userFailure) showMessage(errorText(userFailure), 'error');
  return {element: target.element, route: target.route, me, catalogue};
}

// Fills `element` with the reason a page drawn from the catalogue cannot be shown.
export function showCatalogueFailure(element) {
  replace(element, h('p', {class: 'form-error', role: 'alert'}, errorText(catalogueFailure())));
}
