// Moves between the pages of the signed-in workspace without loading the whole page again:
// a link to another page of the workspace fetches that page as the server renders it and puts
// its main content, title and token in place of the current ones, with the address, the back
// and forward buttons, the scroll position and the focus as a page load would leave them. The
// scripts, the texts and the signed-in user stay loaded. Whatever the page cannot be drawn in
// place (another kind of answer, the sign-in page after the session ended, a failed request)
// is loaded as an ordinary page, so a move never ends anywhere a page load would not; so is a
// page whose server now serves other scripts.
import {startNextPage} from '../core/lifetime.js';
import {setCsrfToken, signedIn} from '../core/page.js';

// Addresses that are not pages of the workspace: the API and the assets below these, and the
// public pages, whose scripts are not this one.
const outsideFolders = ['/api/', '/assets/', '/setup/'];
const publicPages = ['/login', '/setup'];

let started = false;
let showPage = null; // draws the workspace part of the page now in place
let shown = ''; // path and query of the page on display
let entry = 0; // key of the history entry on display, for its scroll position
// Keys of the entries this page makes; they start past those of the pages the tab showed
// before a reload, whose entries keep theirs.
let entries = Date.now();
let moves = 0; // counts moves, so that only the latest one lands
const scrollPositions = new Map();
let leaving = [];
let drawn = 1; // pages drawn in this document, the first one included

function address(location) {
  return location.pathname + location.search;
}

// The scripts a page names (its module script and the parts it preloads), which change when
// the server's front end does.
function scriptsOf(page) {
  return Array.from(
    page.querySelectorAll('script[type="module"][src], link[rel="modulepreload"][href]'),
    (element) => element.getAttribute('src') || element.getAttribute('href'),
  ).join(' ');
}

function inPlace(url) {
  if (url.origin !== window.location.origin || !/^https?:$/.test(url.protocol)) return false;
  if (publicPages.includes(url.pathname)) return false;
  return !outsideFolders.some((folder) => url.pathname.startsWith(folder));
}

// A number for the page on display, different for every page drawn in this document: what
// is read for one page and should be read again for the next one is kept under it.
export function pageNumber() {
  return drawn;
}

// Runs `callback` once when the page now on display is replaced by another one drawn in place
// (charts let go of their canvas, for instance). A page loaded anew needs none of this.
export function onLeave(callback) {
  leaving.push(callback);
}

// Changes the address of the page on display (its state: a list's page and filters) without
// a new entry in the history, as the pages do when their state changes.
export function replaceAddress(target) {
  window.history.replaceState(window.history.state, '', target);
  if (started) shown = address(window.location);
}

// Starts drawing the moves in place. `show` draws the workspace part of a page once its main
// content is in place; it runs for the first page at once.
export function startNavigation(show) {
  showPage = show;
  if (!started && signedIn()) {
    started = true;
    shown = address(window.location);
    entries += 1;
    entry = entries;
    // A page drawn in place scrolls to where it was once its content is back; the browser
    // would scroll the page still on display. A reload restores the position as it always did.
    if ('scrollRestoration' in window.history) {
      window.history.scrollRestoration = 'manual';
      window.addEventListener('pagehide', () => {
        window.history.scrollRestoration = 'auto';
      });
      window.addEventListener('pageshow', () => {
        window.history.scrollRestoration = 'manual';
      });
    }
    window.history.replaceState({...window.history.state, entry}, '');
    document.addEventListener('click', follow);
    window.addEventListener('popstate', returnTo);
  }
  return showPage();
}

// Goes to `target` (an address of this site) as a click on a link to it would: in place when
// it is a page of the workspace, else as a page load. `replace` leaves no entry in the history
// for the page that was on display (after a deletion, the record's page is gone).
export async function navigate(target, {replace = false} = {}) {
  const url = new URL(target, window.location.href);
  const load = () => (replace ? window.location.replace(url.href) : window.location.assign(url.href));
  if (!started || !inPlace(url)) {
    load();
    return;
  }
  const move = ++moves;
  const page = await fetchPage(url);
  if (move !== moves) return;
  if (!page) {
    load();
    return;
  }
  scrollPositions.set(entry, window.scrollY);
  // A link to the page on display loads it again without a new entry, as browsers do.
  const again = url.href === window.location.href;
  entries += 1;
  if (replace || again) window.history.replaceState({entry: entries}, '', url.href);
  else window.history.pushState({entry: entries}, '', url.href);
  entry = entries;
  put(page, 0);
}

function follow(event) {
  if (event.defaultPrevented || event.button !== 0) return;
  if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
  const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
  if (!link || link.hasAttribute('download')) return;
  if (link.target && link.target !== '_self') return;
  const url = new URL(link.href, window.location.href);
  if (!inPlace(url)) return;
  // A link to a part of the page on display only scrolls, as it always did.
  if (url.hash && address(url) === address(window.location)) return;
  event.preventDefault();
  navigate(url.href);
}

async function returnTo(event) {
  // Only the fragment changed: the browser has scrolled, the page stays.
  if (address(window.location) === shown) return;
  scrollPositions.set(entry, window.scrollY);
  const move = ++moves;
  const page = await fetchPage(new URL(window.location.href));
  if (move !== moves) return;
  if (!page) {
    window.location.reload();
    return;
  }
  entry = event.state && event.state.entry ? event.state.entry : 0;
  put(page, scrollPositions.get(entry) || 0);
}

// The page at `url` as the server renders it: {title, main, csrf, lang}, or null when it is
// not a signed-in page this script can draw (then a page load takes over).
async function fetchPage(url) {
  let response;
  try {
    response = await fetch(url.href, {credentials: 'same-origin', headers: {Accept: 'text/html'}});
  } catch {
    // The page load that takes over shows what the browser can say about the failure.
    return null;
  }
  const type = response.headers.get('Content-Type') || '';
  if (!type.startsWith('text/html')) return null;
  // Sent on elsewhere: to the sign-in page when the session has ended.
  if (response.redirected && address(new URL(response.url)) !== address(url)) return null;
  const fetched = new DOMParser().parseFromString(await response.text(), 'text/html');
  const main = fetched.getElementById('main');
  const token = fetched.querySelector('meta[name="csrf-token"]');
  if (!main || !fetched.body.classList.contains('signed-in') || !token || !token.content) return null;
  // A server that now serves another front end (it was upgraded) gets its own scripts loaded.
  if (scriptsOf(fetched) !== scriptsOf(document)) return null;
  return {title: fetched.title, main, csrf: token.content, lang: fetched.documentElement.lang};
}

function put(page, scroll) {
  // The requests of the page left end here: none of their answers is drawn into this one.
  startNextPage();
  const callbacks = leaving;
  leaving = [];
  for (const callback of callbacks) {
    try {
      callback();
    } catch {
      // A page that cannot tidy up is replaced all the same.
    }
  }
  drawn += 1;
  document.title = page.title;
  document.documentElement.lang = page.lang;
  setCsrfToken(page.csrf);
  const main = document.getElementById('main');
  // Inserting them adopts the nodes of the fetched document into this one.
  main.replaceChildren(...[...page.main.childNodes]);
  shown = address(window.location);
  // As after a page load, the keyboard and a screen reader start at the new page's heading.
  const heading = main.querySelector('h1');
  const start = heading || main;
  if (heading && !heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
  showPage();
  // Scrolling and focusing lay the page out: done in the next frame, once the page's own
  // requests are on their way. A page that moved the focus itself meanwhile keeps it there.
  const focused = document.activeElement;
  requestAnimationFrame(() => {
    window.scrollTo(0, scroll);
    if (document.activeElement === focused || !main.contains(document.activeElement))
      start.focus({preventScroll: true});
  });
}
