// The file's own category names (a QIF register's "L" lines, a CSV category column), each
// with a choice of the ledger category its expenses get, or none to keep what the rules and
// the import's category say. A name that is a ledger category's own is suggested; nothing is
// remembered beyond this file.
import {h, uniqueId} from '../core/dom.js';
import {field} from '../core/field.js';
import {formatNumber} from '../core/format.js';
import {t} from '../core/i18n.js';

// The panel for `names` ([{name, count}], fileCategories). `fileMap` (name → id or '') holds
// the choices and is changed in place; `onChange()` hears every change.
export function fileCategoriesPanel({names, categories, fileMap, locale, onChange}) {
  const fields = names.map(({name, count}) => {
    const select = h(
      'select',
      {id: uniqueId('import-file-category')},
      h('option', {value: ''}, t('import.file_category_keep')),
    );
    for (const category of categories) select.appendChild(h('option', {value: String(category.id)}, category.label));
    select.value = fileMap.get(name) || '';
    select.addEventListener('change', () => {
      fileMap.set(name, select.value);
      onChange();
    });
    return field({
      label: t('import.file_category', {name, count: formatNumber(count, locale)}),
      control: select,
      error: false,
    }).wrapper;
  });
  return h(
    'details',
    {class: 'import-file-categories', open: true},
    h('summary', {}, h('span', {class: 'import-settings-title'}, t('import.file_categories'))),
    h('p', {class: 'field-hint'}, t('import.file_categories_hint')),
    h('div', {class: 'field-grid'}, fields),
  );
}
