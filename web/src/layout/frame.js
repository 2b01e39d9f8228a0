// The frame around every signed-in page: menu, user, and the narrow-screen menu button.
import {api} from '../core/api.js';
import {loadTexts, t} from '../core/i18n.js';
import {showFlash} from '../core/messages.js';
import {setCsrfToken, signedIn} from '../core/page.js';
import {renderMenu} from './menu.js';
import {renderUser} from './user.js';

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
      toggle.setAttribute('aria-expanded', 'false');
      document.body.classList.remove('menu-open');
      toggle.focus();
    }
  });
}

export async function startFrame() {
  await loadTexts();
  showFlash();
  if (!signedIn()) return;
  wireMenuToggle();
  const [menu, me] = await Promise.all([
    api('/api/v1/ui/menu').catch(() => []),
    api('/api/v1/auth/me').catch(() => null),
  ]);
  const nav = document.getElementById('sidebar');
  if (nav) renderMenu(nav, menu, window.location.pathname);
  const user = document.getElementById('user');
  if (user && me) {
    setCsrfToken(me.csrf);
    renderUser(user, me);
  }
  if (nav) nav.setAttribute('aria-label', t('main_navigation'));
}
