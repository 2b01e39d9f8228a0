// Where the planning workflows join the record pages: "Plan the next …" on a recurring
// expense or income and in their lists, "Record as paid" ("received") on open planned entries,
// and planning every recurring expense from the planned expenses.
import {h} from '../core/dom.js';
import {t} from '../core/i18n.js';
import {flash, showMessage} from '../core/messages.js';
import {planAllForm, planNextForm} from './plan-panel.js';
import {planKinds} from './plan.js';
import {navigate, replaceAddress} from '../workspace/navigation.js';
import {isOpen, openRealise, realisable} from './realise.js';

// The extra part of a record's page, or null. current() is the record as last saved (the
// workflows use what the form saved, not what the page first showed); `actions` is the row
// of the form's buttons.
export function recordExtras({type, current, me, writable, actions}) {
  if (!writable) return null;
  const plans = planKinds[type.path];
  if (plans) {
    return h(
      'section',
      {class: 'panel plan-panel', 'aria-label': t('planning.plan_next')},
      planNextForm(current, {kind: plans, onPlanned: () => showMessage(t(plans.see), 'success')}),
    );
  }
  const kind = realisable[type.path];
  const record = current();
  if (!kind || !isOpen(record)) return null;
  const host = h('section', {class: 'panel realise-panel', hidden: true});
  const button = h('button', {type: 'button', class: 'button'}, t(kind.action));
  const open = async () => {
    host.hidden = false;
    await openRealise(host, {
      path: type.path,
      planned: current(),
      me,
      onDone: ({message}) => {
        flash(message, 'success');
        navigate(`/${type.path}/${record.id}`);
      },
      onClose: () => {
        host.hidden = true;
        host.replaceChildren();
        button.focus();
      },
    });
  };
  button.addEventListener('click', open);
  if (actions) actions.prepend(button);
  // Links from elsewhere ("Record as paid" in a list) open the form at once.
  if (window.location.hash === '#realise') {
    replaceAddress(window.location.pathname + window.location.search);
    open();
  }
  return host;
}

// Extra buttons of a row in a list.
export function rowExtras({type, row, writable, name, openPanel}) {
  if (!writable) return [];
  const plans = planKinds[type.path];
  if (plans) {
    const button = h(
      'button',
      {type: 'button', class: 'button button-small', 'aria-label': `${t('planning.plan_next')}: ${name}`},
      t('planning.plan_next'),
    );
    button.addEventListener('click', () =>
      openPanel(
        h('h2', {}, `${t('planning.plan_next')}: ${name}`),
        planNextForm(() => row, {kind: plans, onPlanned: () => showMessage(t(plans.see), 'success')}),
      ),
    );
    return [button];
  }
  const kind = realisable[type.path];
  if (kind && isOpen(row)) {
    const link = h(
      'a',
      {
        href: `/${type.path}/${row.id}#realise`,
        class: 'button button-small',
        'aria-label': `${t(kind.action)}: ${name}`,
      },
      t(kind.action),
    );
    return [link];
  }
  return [];
}

// Extra toolbar buttons of a list.
export function toolbarExtras({type, writable, openPanel, closePanel, reload}) {
  if (!writable || type.path !== 'planned-expenses') return [];
  const button = h('button', {type: 'button', class: 'button'}, t('planning.plan_all_open'));
  button.addEventListener('click', () => {
    const {element, focusFirst} = planAllForm({onPlanned: reload, onClose: () => closePanel(button)});
    openPanel(h('h2', {}, t('planning.plan_all_title')), element);
    focusFirst();
  });
  return [button];
}
