// The column chooser of the export page: every column the dataset offers, ticked by
// default, in the order the file will have. Up and down buttons move a column, so the order
// can be changed with the keyboard and on a touch screen alike; focus follows the moved
// column, so pressing the same button again moves it on.
import {h, uniqueId} from '../core/dom.js';
import {hasText, t} from '../core/i18n.js';

// How a column is named on the page: its field name ("Account"), a label column as the
// name of what it refers to ("Account (name)"), else the column name itself.
export function columnTitle(name) {
  const field = (column) => (hasText(`fields.${column}`) ? t(`fields.${column}`) : column);
  if (name.endsWith('_label')) return t('export.label_column', {field: field(name.slice(0, -'_label'.length))});
  return field(name);
}

// onChange() is called after every tick and move. chosen() gives the ticked names in order.
export function columnChooser(onChange) {
  let entries = []; // [{name, ticked}]
  let named = null; // the server's titles, for a file for people
  const list = h('ol', {class: 'export-columns'});
  const element = h(
    'fieldset',
    {class: 'export-column-box'},
    h('legend', {}, t('export.columns')),
    h('p', {class: 'field-hint'}, t('export.columns_hint')),
    h(
      'div',
      {class: 'toolbar export-column-tools'},
      h(
        'button',
        {type: 'button', class: 'button button-small button-quiet', onClick: () => tickAll(true)},
        t('export.tick_all'),
      ),
      h(
        'button',
        {type: 'button', class: 'button button-small button-quiet', onClick: () => tickAll(false)},
        t('export.untick_all'),
      ),
    ),
    list,
  );

  function tickAll(ticked) {
    for (const entry of entries) entry.ticked = ticked;
    draw();
    onChange();
  }

  function move(index, step, focusClass) {
    const target = index + step;
    if (target < 0 || target >= entries.length) return;
    [entries[index], entries[target]] = [entries[target], entries[index]];
    draw();
    onChange();
    const button = list.children[target].querySelector(`.${focusClass}`);
    // At the top or the bottom the moved button is disabled; its neighbour takes the focus.
    if (button.disabled) list.children[target].querySelector('input').focus();
    else button.focus();
  }

  function draw() {
    list.replaceChildren(
      ...entries.map((entry, index) => {
        const id = uniqueId('export-column');
        const title = named ? (named[entry.name] ?? entry.name) : columnTitle(entry.name);
        const box = h('input', {type: 'checkbox', id, checked: entry.ticked, value: entry.name});
        box.addEventListener('change', () => {
          entry.ticked = box.checked;
          onChange();
        });
        return h(
          'li',
          {class: 'export-column', dataset: {column: entry.name}},
          h('span', {class: 'export-column-position', 'aria-hidden': 'true'}, `${index + 1}.`),
          box,
          h(
            'label',
            {for: id},
            h('span', {class: 'export-column-title'}, title),
            named ? null : [' ', h('code', {class: 'export-column-name'}, entry.name)],
          ),
          h(
            'span',
            {class: 'export-column-moves'},
            h(
              'button',
              {
                type: 'button',
                class: 'button button-small button-quiet move-up',
                disabled: index === 0,
                'aria-label': t('export.move_up', {column: title}),
                onClick: () => move(index, -1, 'move-up'),
              },
              '↑',
            ),
            h(
              'button',
              {
                type: 'button',
                class: 'button button-small button-quiet move-down',
                disabled: index === entries.length - 1,
                'aria-label': t('export.move_down', {column: title}),
                onClick: () => move(index, 1, 'move-down'),
              },
              '↓',
            ),
          ),
        );
      }),
    );
  }

  return {
    element,
    // A new choice brings its own columns, all ticked, in the server's order. `titles` (column
    // name to title) are the server's titles of a file for people; without them a column is
    // titled by its field and shows its name, which a program reads.
    reset(names, titles) {
      entries = names.map((name) => ({name, ticked: true}));
      named = titles || null;
      draw();
    },
    // The ticked columns in their order; null while nothing was offered yet.
    chosen() {
      return entries.length ? entries.filter((entry) => entry.ticked).map((entry) => entry.name) : null;
    },
    // True while every column is ticked in the server's order: the request then needs none.
    untouched(names) {
      return (
        entries.length === names.length && entries.every((entry, index) => entry.ticked && entry.name === names[index])
      );
    },
  };
}
