// The frame around every signed-in page: menu, user, and the narrow-screen menu button. It is
// drawn once per tab; the pages drawn in place after the first one only move the mark of the
// page on display (pageChanged).
import {api} from '../core/api.js';
import {t} from '../core/i18n.js';
import {loadTexts} from '../core/locale-texts.js';
import {failureNote, showFlash} from '../core/messages.js';
import {setCsrfToken, signedIn} from '../core/page.js';
import {signedInUser} from '../workspace/start.js';
import {markCurrent, renderMenu} from './menu.js';
import {markOwnAccount, renderUser} from './user.js';

function closeMenu() {
  const toggle = document.getElementById('menu-toggle');
  if (toggle) toggle.setAttribute('aria-expanded', 'false');
  document.body.classList.remove('menu-open');
}

function wireMenuToggle() {
  const toggle = document.getElementById('menu-toggle');
  const nav = document.getElementById('sidebar');
  if (!toggle || !nav) return;
  toggle.hidden = false;
  toggle.addEventListener('click', () => {
    const open = toggle.getAttribute('aria-expanded') !== 'true';
    toggle.setAttribute('aria-expanded', String(open));
    document.body.classList.toggle('menu-open', open);
    if (open) {
      const first = nav.querySelector('a');
      if (first) first.focus();
    }
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && document.body.classList.contains('menu-open')) {
      closeMenu();
      toggle.focus();
    }
  });
}

// Draws the menu of /api/v1/ui/menu, which the server makes for the user's role and the
// enabled plugins.
async function drawMenu() {
  // The frame outlives the pages drawn in it.
  let failure = null;
  const menu = await api('/api/v1/ui/menu', {signal: null}).catch((error) => {
    failure = error;
    return [];
  });
  const nav = document.getElementById('sidebar');
  if (!nav) return;
  renderMenu(nav, menu, window.location.pathname);
  if (failure) nav.append(failureNote(failure));
  nav.setAttribute('aria-label', t('main_navigation'));
}

export async function startFrame() {
  await loadTexts();
  showFlash();
  if (!signedIn()) return;
  wireMenuToggle();
  const [, me] = await Promise.all([drawMenu(), signedInUser()]);
  const user = document.getElementById('user');
  if (user && me) {
    setCsrfToken(me.csrf);
    renderUser(user, me);
  }
}

// After a page was drawn in place: the message carried over to it, and the marks of the page
// on display; a narrow screen's menu closes as a page load would close it.
export function pageChanged() {
  showFlash();
  closeMenu();
  const nav = document.getElementById('sidebar');
  if (nav) markCurrent(nav, window.location.pathname);
  markOwnAccount(window.location.pathname);
}

// Draws the menu again, for a change that alters it (a plugin enabled or disabled).
export function refreshMenu() {
  return drawMenu();
}
