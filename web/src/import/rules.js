// The household's category rules on the import page: "payee contains … → category", listed
// with their text and category changeable in place and a way to delete each. A rule is
// saved from a row of the preview (saveRule); the server applies the rules to the next
// check of the rows, so every change is announced through `onChanged`.
import {limits} from '../core/catalogue.js';
import {api} from '../core/api.js';
import {h, replace, uniqueId} from '../core/dom.js';
import {field, formError, showFormError} from '../core/field.js';
import {errorText, t} from '../core/i18n.js';
import {sayChanges} from '../core/messages.js';

const rulesPath = '/api/v1/import/rules';

// A select of the ledger's categories with `current` chosen.
export function categoryChoice(categories, current, attributes = {}) {
  const select = h('select', attributes);
  for (const category of categories) select.appendChild(h('option', {value: String(category.id)}, category.label));
  select.value = current === null || current === undefined ? '' : String(current);
  return select;
}

// A rule's field; what the server refuses is said in the rule's alert.
function labelled(label, control) {
  control.id = control.id || uniqueId('import-rule');
  return field({label, control, error: false}).wrapper;
}

// The panel. `categories` are the ledger's ({id, label}); `onChanged()` hears every saved,
// changed or deleted rule. Returns {element, load(), saveRule(payee, idCategory)}; load and
// saveRule resolve when done and reject with the server's ApiError. load(reading) takes the
// answer of a readRules() the page started earlier.
// The household's rules as the server answers them.
export function readRules() {
  return api(rulesPath);
}

export function rulesPanel({categories, onChanged}) {
  let rules = [];
  const list = h('div', {class: 'import-rules-list'});
  const status = sayChanges(h('p', {class: 'import-rules-status'}));
  const element = h(
    'section',
    {class: 'panel import-rules', 'aria-labelledby': 'import-rules-heading'},
    h('h2', {id: 'import-rules-heading'}, t('import.rules')),
    h('p', {class: 'field-hint'}, t('import.rules_hint')),
    status,
    list,
  );

  function announce(text) {
    status.textContent = text;
  }

  function ruleLine(rule) {
    const payee = h('input', {
      type: 'text',
      value: rule.payee,
      maxlength: String(limits().longest_search),
      required: true,
      class: 'rule-payee',
    });
    const category = categoryChoice(categories, rule.id_category, {class: 'rule-category'});
    const problem = formError();
    const save = h('button', {type: 'submit', class: 'button button-small'}, t('import.rule_save'));
    const remove = h('button', {type: 'button', class: 'button button-small button-danger'}, t('import.rule_delete'));
    const form = h(
      'form',
      {
        class: 'import-rule',
        dataset: {rule: String(rule.id)},
        'aria-label': t('import.rule_label', {payee: rule.payee}),
      },
      labelled(t('import.rule_payee'), payee),
      labelled(t('import.rule_category'), category),
      h('div', {class: 'actions'}, save, remove),
      problem,
    );
    async function send(method, body) {
      showFormError(problem);
      save.disabled = true;
      remove.disabled = true;
      try {
        await api(`${rulesPath}/${encodeURIComponent(rule.id)}`, {method, body});
      } catch (error) {
        showFormError(problem, errorText(error));
        save.disabled = false;
        remove.disabled = false;
        return false;
      }
      return true;
    }
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const text = payee.value.trim();
      if (text === '') {
        payee.focus();
        return;
      }
      if (await send('PATCH', {payee: text, id_category: Number(category.value)})) {
        await load();
        announce(t('import.rule_changed', {payee: text}));
        onChanged();
      }
    });
    remove.addEventListener('click', async () => {
      if (await send('DELETE')) {
        await load();
        announce(t('import.rule_deleted', {payee: rule.payee}));
        onChanged();
      }
    });
    return form;
  }

  function render() {
    if (rules.length === 0) {
      replace(list, h('p', {class: 'notice'}, t('import.rules_none')));
      return;
    }
    replace(list, rules.map(ruleLine));
  }

  async function load(reading = null) {
    const answer = await (reading || readRules());
    rules = answer.items;
    render();
  }

  async function saveRule(payee, idCategory) {
    const rule = await api(rulesPath, {method: 'POST', body: {payee, id_category: Number(idCategory)}});
    await load();
    announce(t('import.rule_saved', {payee: rule.payee, category: rule.category}));
    onChanged();
    return rule;
  }

  return {element, load, saveRule};
}
