// Who else sees an account: a panel on the account's page for its owner and administrators.
// Each other user is not shared with, may view the account and everything booked on it, or
// may also book on it. The server decides who may change the shares; this only offers them.
import {api} from '../core/api.js';
import {h, replace, uniqueId} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {failureNote, showMessage} from '../core/messages.js';

const levels = ['none', 'read', 'write'];

function levelOf(share) {
  if (!share) return 'none';
  return share.may_write ? 'write' : 'read';
}

// The sharing panel of the account `id` of account type `type`, or null when the user
// may not manage its shares (the server refuses "forbidden"; nothing is shown then). Any
// other failure is shown in the panel.
export async function sharingPanel(type, id) {
  const path = `/api/v1/${type.path}/${id}/shares`;
  const headingId = uniqueId('sharing');
  const panel = h('section', {class: 'panel sharing', 'aria-labelledby': headingId});
  const heading = h('h2', {id: headingId}, t('sharing.title'));
  let answer;
  try {
    answer = await api(path);
  } catch (error) {
    if (error.code === 'forbidden') return null;
    replace(panel, heading, failureNote(error));
    return panel;
  }
  if (answer.candidates.length === 0) {
    replace(panel, heading, h('p', {}, t('sharing.no_users')));
    return panel;
  }
  const byUser = new Map(answer.shares.map((share) => [share.id_user, share]));
  const rows = answer.candidates.map((candidate) => {
    const select = h(
      'select',
      {name: `share-${candidate.id}`, 'aria-label': `${t('sharing.title')}: ${candidate.label}`},
      ...levels.map((level) => h('option', {value: level}, t(`sharing.${level}`))),
    );
    select.value = levelOf(byUser.get(candidate.id));
    return {candidate, select};
  });
  const table = h(
    'table',
    {class: 'sharing-table'},
    h(
      'tbody',
      {},
      ...rows.map(({candidate, select}) => h('tr', {}, h('th', {scope: 'row'}, candidate.label), h('td', {}, select))),
    ),
  );
  const save = h('button', {type: 'submit', class: 'button button-primary'}, t('sharing.save'));
  const form = h('form', {class: 'sharing-form'}, table, h('div', {class: 'actions'}, save));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const shares = rows
      .filter(({select}) => select.value !== 'none')
      .map(({candidate, select}) => ({id_user: candidate.id, may_write: select.value === 'write'}));
    save.disabled = true;
    try {
      await api(path, {method: 'PUT', body: {shares}});
      showMessage(t('sharing.saved'), 'success');
    } catch (error) {
      showMessage(errorText(error), 'error');
    } finally {
      save.disabled = false;
    }
  });
  replace(panel, heading, h('p', {}, t('sharing.intro')), form);
  return panel;
}
