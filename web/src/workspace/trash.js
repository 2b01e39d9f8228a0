// The trash: the bookings deleted lately that the user may see, each with the day it leaves
// the trash and a button that puts it back. Putting back books it again as a new booking
// would be, so its balances move back; the server refuses it when its account is gone or no
// longer the user's to book on, and the refusal is shown. The undo of the user's own last
// change sits here too.
import {api} from '../core/api.js';
import {h, replace} from '../core/dom.js';
import {errorText, t} from '../core/i18n.js';
import {formatMoment, formatNumber} from '../core/format.js';
import {showMessage} from '../core/messages.js';
import {pageLocale} from '../core/page.js';
import {mayWrite, roleOf} from '../core/roles.js';
import {dataTable, emptyRow, tableRegion} from '../core/table.js';
import {recordType} from '../records/catalogue.js';
import {changedName} from '../records/changes.js';

function typeName(path) {
  const type = recordType(path);
  return type ? t(type.labelKey) : path;
}

function table(entries, onPutBack, writes) {
  const columns = [
    {title: t('changes.record')},
    {title: t('changes.type')},
    {title: t('fields.amount'), numeric: true},
    {title: t('trash.deleted')},
    {title: t('trash.until')},
    {title: t('actions'), hidden: true},
  ];
  const rows = entries.length
    ? entries.map((entry) => {
        const name = changedName(entry);
        const button = writes
          ? h(
              'button',
              {type: 'button', class: 'button button-primary', 'aria-label': t('trash.put_back_named', {name})},
              t('trash.put_back'),
            )
          : null;
        if (button) button.addEventListener('click', () => onPutBack(entry, button));
        return h(
          'tr',
          {},
          h('th', {scope: 'row', class: 'cell-text'}, name),
          h('td', {dataset: {label: t('changes.type')}}, typeName(entry.record_type)),
          h(
            'td',
            {class: 'numeric', dataset: {label: t('fields.amount')}},
            formatNumber(entry.before.amount, pageLocale()),
          ),
          h(
            'td',
            {class: 'cell-text', dataset: {label: t('trash.deleted')}},
            `${formatMoment(entry.changed_at, pageLocale())} · ${entry.changed_by_name}`,
          ),
          h('td', {dataset: {label: t('trash.until')}}, formatMoment(entry.expires_at, pageLocale(), {time: false})),
          h('td', {class: 'row-actions'}, button),
        );
      })
    : [emptyRow(columns.length, t('trash.empty'))];
  return tableRegion(
    t('trash.title'),
    dataTable({className: 'records cards', caption: t('trash.title'), columns, rows}),
  );
}

export async function renderTrash(container, {me}) {
  const writes = mayWrite(roleOf(me));
  const undo = h('button', {type: 'button', class: 'button'}, t('undo.button'));
  undo.addEventListener('click', async () => {
    try {
      const done = await api('/api/v1/changes/undo', {method: 'POST', body: {}});
      showMessage(t('undo.done', {type: typeName(done.path)}), 'success');
      await draw();
    } catch (error) {
      showMessage(errorText(error), 'error');
    }
  });
  async function putBack(entry, button) {
    button.disabled = true;
    try {
      const back = await api(`/api/v1/trash/${entry.id}/restore`, {method: 'POST', body: {}});
      await draw();
      showMessage(t('trash.restored', {name: changedName(entry)}), 'success');
      const link = h('a', {href: `/${back.path}/${back.id}`}, changedName(entry));
      container.querySelector('.trash-restored')?.replaceChildren(link);
    } catch (error) {
      button.disabled = false;
      showMessage(errorText(error), 'error');
    }
  }
  async function draw() {
    let answer;
    try {
      answer = await api('/api/v1/trash');
    } catch (error) {
      replace(container, h('p', {class: 'empty'}, errorText(error)));
      return;
    }
    replace(
      container,
      h('p', {class: 'lead'}, t('trash.intro')),
      writes ? h('p', {class: 'record-links'}, undo) : null,
      h('p', {class: 'trash-restored'}),
      table(answer.items, putBack, writes),
    );
  }
  await draw();
}
