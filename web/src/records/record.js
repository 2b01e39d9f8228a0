// One record: its edit form (or its values when the user may not write this type), a link
// back to the list, the account history where there is one, and delete with confirmation.
import {api, withQuery} from '../core/api.js';
import {confirmAction} from '../core/confirm.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {flash, showMessage} from '../core/messages.js';
import {shownRow} from '../core/names.js';
import {pageLocale} from '../core/page.js';
import {isAdministrator, mayWrite, roleOf} from '../core/roles.js';
import {displayValue, fieldLabelKey, formFields, withCombinedColumns} from './fields.js';
import {recordForm} from './form.js';
import {forgetLookup, lookupLabels} from './lookups.js';
import {deleteRefusal} from './refusal.js';
import {changesPanel} from './changes.js';
import {sharingPanel} from './shares.js';
import {recordExtras} from '../planning/hooks.js';
import {navigate} from '../workspace/navigation.js';

// The record's name as the page shows it: reference data (a country, a currency, a role) by
// its name in this language.
function recordName(type, fields, record) {
  const shown = shownRow(type.path, record, pageLocale());
  const named = fields.find((field) => field.name === 'name' || field.name === 'username');
  if (named && shown[named.name]) return String(shown[named.name]);
  return `#${record.id}`;
}

// The values of a record for someone who may not change it, an interval and a transfer's other
// account each in one line, as the list shows them.
async function readOnlyView(type, fields, record, role) {
  const shown = shownRow(type.path, record, pageLocale());
  const list = h('dl', {class: 'record-values'});
  const visible = formFields(fields, role).filter((candidate) => candidate.name !== 'password');
  for (const field of withCombinedColumns(visible)) {
    let labels = field.resource ? await lookupLabels(field.resource, role) : null;
    if (field.combined) {
      labels = new Map();
      for (const part of field.parts.filter((candidate) => candidate.resource))
        labels.set(part.name, await lookupLabels(part.resource, role));
    }
    list.append(
      h('dt', {}, t(fieldLabelKey(field, type))),
      h('dd', {}, displayValue(field, shown, pageLocale(), t, labels) || '—'),
    );
  }
  return list;
}

// Whether the user may change this record, beyond what the type allows his role: an account
// shared with him stays its owner's, and what hangs off an account shared with him to view
// (or a transfer whose far end he may not book on) is only to be viewed. The listing of the
// record's account on the record's day says which rows are, and why: `farEnd` when only the
// far end keeps it from change.
async function changeable(type, record, me) {
  const yes = {changeable: true, farEnd: false};
  if (isAdministrator(roleOf(me))) return yes;
  if ('id_user' in record && type.path.startsWith('accounts/'))
    return {changeable: record.id_user === me.id, farEnd: false};
  if (!('id_account' in record) || record.id_account === null) return yes;
  try {
    const query = {id_account: String(record.id_account), page_size: '100'};
    if (Number.isInteger(record.date)) Object.assign(query, {from: String(record.date), to: String(record.date)});
    const page = await api(withQuery(`/api/v1/${type.path}`, query));
    return {
      changeable: !(page.readonly || []).includes(record.id),
      farEnd: (page.readonly_far_end || []).includes(record.id),
    };
  } catch {
    // Only whether to offer the form is at stake: the server still refuses a change that is
    // not the user's, and the form shows that refusal when it is sent.
    return yes;
  }
}

export async function renderRecord(container, {type, id, me}) {
  const role = roleOf(me);
  let meta;
  let record;
  try {
    [meta, record] = await Promise.all([api(`/api/v1/${type.path}?page_size=1`), api(`/api/v1/${type.path}/${id}`)]);
  } catch (error) {
    replace(
      container,
      h('p', {class: 'empty'}, errorText(error)),
      h('p', {}, h('a', {href: `/${type.path}`}, t('back_to_list'))),
    );
    return;
  }
  const fields = meta.fields;
  const heading = h('h2', {class: 'record-title'}, recordName(type, fields, record));
  const links = h('p', {class: 'record-links'}, h('a', {href: `/${type.path}`}, t('back_to_list')));
  if (type.history) {
    links.append(' · ', h('a', {href: `/${type.path}/${id}/register`}, t('register.title')));
    links.append(' · ', h('a', {href: `/${type.path}/${id}/history`}, t('history')));
  }
  const body = h('div', {class: 'panel'});
  replace(container, links, heading, body);
  // Who changed what, drawn anew after each save.
  let changes = null;
  const showChanges = async () => {
    const panel = await changesPanel(type, id, fields);
    if (changes) changes.remove();
    changes = panel;
    if (panel) container.append(panel);
  };
  showChanges();

  // The account panel for its owner and administrators; the server answers nobody else.
  const owner = isAdministrator(role) || record.id_user === me.id;
  if (type.path.startsWith('accounts/') && owner && mayWrite(role)) {
    const sharing = await sharingPanel(type, id);
    if (sharing) body.after(sharing);
  }

  const rights = meta.writable ? await changeable(type, record, me) : null;
  if (!rights || !rights.changeable) {
    let note = t('read_only');
    if (rights) note = type.path.startsWith('accounts/') ? t('shared_account_note') : t('shared_read_only');
    if (rights && rights.farEnd) note = t('shared_far_end');
    replace(body, h('p', {class: 'read-only-note'}, note), await readOnlyView(type, fields, record, role));
    return;
  }

  const {element} = await recordForm({
    type,
    fields,
    role,
    me,
    record,
    onSaved: async (saved) => {
      forgetLookup(type.path);
      record = saved;
      heading.textContent = recordName(type, fields, saved);
      showMessage(t('saved_named', {name: recordName(type, fields, saved)}), 'success');
      showChanges();
    },
    onCancel: () => navigate(`/${type.path}`),
  });
  const remove = h('button', {type: 'button', class: 'button button-danger'}, t('delete'));
  remove.addEventListener('click', async () => {
    const name = recordName(type, fields, record);
    const sure = await confirmAction({
      title: t('confirm_delete_title'),
      text: t('confirm_delete', {name}),
      confirmLabel: t('delete'),
      cancelLabel: t('cancel'),
    });
    if (!sure) return;
    try {
      await api(`/api/v1/${type.path}/${id}`, {method: 'DELETE'});
      forgetLookup(type.path);
      flash(t('deleted_named', {name}), 'success');
      navigate(`/${type.path}`, {replace: true});
    } catch (error) {
      showMessage(deleteRefusal(error, type, id), 'error');
    }
  });
  element.querySelector('.actions').append(remove);
  replace(body, element);
  const extra = recordExtras({
    type,
    current: () => record,
    me,
    writable: meta.writable,
    actions: element.querySelector('.actions'),
  });
  if (extra) body.after(extra);
}
