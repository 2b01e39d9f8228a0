// The signed-in user in the top bar, with sign-out.
import {api, setSigningOut} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {showMessage} from '../core/messages.js';

export function renderUser(container, me) {
  const name = (me.displayname && String(me.displayname).trim()) || me.username;
  const signOut = h('button', {type: 'button', class: 'button button-quiet', id: 'sign-out'}, t('sign_out'));
  signOut.addEventListener('click', async () => {
    signOut.disabled = true;
    setSigningOut(true);
    try {
      await api('/api/v1/auth/logout', {method: 'POST', body: {}, redirectOnExpiry: false});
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
  replace(container,
      h('span', {class: 'user-name'}, h('span', {class: 'visually-hidden'}, `${t('signed_in_as')} `), name),
      signOut);
}
