// What was changed of a record, by whom and when, as the server's history tells it: one line
// per change in the reader's language, with the values a change changed. The record page shows
// its own; the trash and the administrator's history draw their entries the same way. The
// server decides who reads which history; a history it does not answer is not shown.
import {api} from '../core/api.js';
import {h} from '../core/dom.js';
import {t} from '../core/i18n.js';
import {formatMoment} from '../core/format.js';
import {pageLocale} from '../core/page.js';
import {displayValue, fieldLabelKey} from './fields.js';

// What a change did: a create that put something back from the trash reads "put back", a
// change or delete that took back an earlier one "undone".
export function actionText(entry) {
  if (entry.reverted_change !== null && entry.reverted_change !== undefined) {
    return entry.action === 'create' ? t('changes.restore') : t('changes.undo');
  }
  return t(`changes.${entry.action}`);
}

// The name a changed record goes by: its name, else its number.
export function changedName(entry) {
  const row = entry.after || entry.before || {};
  if (row.name) return String(row.name);
  return `#${entry.record_id}`;
}

// An account's shares as the history keeps them: who, to book on or to view.
function sharesText(shares) {
  if (!shares.length) return t('changes.shared_with_nobody');
  return shares
    .map(
      (share) =>
        `${share.name ?? `#${share.id_user}`} (${t(share.may_write ? 'changes.share_write' : 'changes.share_view')})`,
    )
    .join(', ');
}

function shown(field, row) {
  if (field.name === 'shares') return Array.isArray(row.shares) ? sharesText(row.shares) : '—';
  const text = displayValue(field, row, pageLocale(), t, null);
  return text === '' ? '—' : text;
}

// The columns a change of `entry` is told by: an account's shares, or the type's own.
function columnsOf(entry, fields) {
  if (String(entry.record_type).endsWith('/shares')) return [{name: 'shares', type: 'TEXT'}];
  // Without the type's columns at hand, each stored member is shown as it is.
  return fields || Object.keys(entry.after).map((name) => ({name, type: 'TEXT'}));
}

// The members a change changed, each "Label: before → after", by the type's columns.
export function changedMembers(entry, fields, type) {
  if (entry.action !== 'change' || !entry.before || !entry.after) return null;
  const lines = [];
  for (const field of columnsOf(entry, fields)) {
    if (field.name === 'id' || field.name === 'password') continue;
    const before = entry.before[field.name];
    const after = entry.after[field.name];
    if (JSON.stringify(before) === JSON.stringify(after)) continue;
    lines.push(
      h(
        'li',
        {},
        `${t(field.name === 'shares' ? 'changes.shares' : fieldLabelKey(field, type))}: `,
        shown(field, entry.before),
        ' → ',
        shown(field, entry.after),
      ),
    );
  }
  return lines.length ? h('ul', {class: 'change-members'}, lines) : null;
}

// One change as a line: when, who, what.
export function changeLine(entry, fields, type) {
  return h(
    'li',
    {class: 'change'},
    h('span', {class: 'change-when'}, formatMoment(entry.changed_at, pageLocale())),
    ' · ',
    h('span', {class: 'change-who'}, entry.changed_by_name),
    ' · ',
    h('strong', {class: 'change-what'}, actionText(entry)),
    changedMembers(entry, fields, type),
  );
}

// The record's history as a section for its page, or null when the server tells none.
export async function changesPanel(type, id, fields) {
  if (!type.changes) return null;
  let answer;
  try {
    answer = await api(`/api/v1/${type.path}/${id}/changes`);
  } catch {
    return null;
  }
  const heading = h('h3', {id: 'changes-heading'}, t('changes.heading'));
  const content = answer.items.length
    ? h(
        'ol',
        {class: 'changes'},
        answer.items.map((entry) => changeLine(entry, fields, type)),
      )
    : h('p', {class: 'empty'}, t('changes.none'));
  return h('section', {class: 'panel record-changes', 'aria-labelledby': 'changes-heading'}, heading, content);
}
