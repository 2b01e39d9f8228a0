// The signed-in user in the top bar: his name, the way to his own account, and sign-out.
import {api, setSigningOut} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {showMessage} from '../core/messages.js';

export const ownAccountPath = '/my-account';

// The name the pages greet a user with: his display name, else his user name.
export function greetingName(me) {
  return (me.displayname && String(me.displayname).trim()) || me.username;
}

// Shows a changed display name in the top bar of this page.
export function showUserName(me) {
  const name = document.querySelector('#user .user-name-text');
  if (name) name.textContent = greetingName(me);
}

export function renderUser(container, me) {
  const signOut = h('button', {type: 'button', class: 'button button-quiet', id: 'sign-out'}, t('sign_out'));
  signOut.addEventListener('click', async () => {
    signOut.disabled = true;
    setSigningOut(true);
    try {
      // Signing out belongs to the tab, not to the page it was asked on.
      await api('/api/v1/auth/logout', {method: 'POST', body: {}, redirectOnExpiry: false, signal: null});
    } catch (error) {
      if (error.status !== 401) {
        setSigningOut(false);
        showMessage(errorText(error), 'error');
        signOut.disabled = false;
        return;
      }
    }
    window.location.assign('/login');
  });
  replace(
    container,
    h(
      'span',
      {class: 'user-name'},
      h('span', {class: 'visually-hidden'}, `${t('signed_in_as')} `),
      h('span', {class: 'user-name-text'}, greetingName(me)),
    ),
    h(
      'a',
      {href: ownAccountPath, class: 'button button-quiet', id: 'own-account'},
      h('span', {class: 'own-account-icon', 'aria-hidden': 'true'}),
      h('span', {class: 'own-account-label'}, t('my_account')),
    ),
    signOut,
  );
  markOwnAccount(window.location.pathname);
}

// Marks the link to the user's own account while its page is on display.
export function markOwnAccount(pathname) {
  const link = document.getElementById('own-account');
  if (!link) return;
  if (pathname === ownAccountPath) link.setAttribute('aria-current', 'page');
  else link.removeAttribute('aria-current');
}
