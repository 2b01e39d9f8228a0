// The column chooser of the export page: every column the dataset offers, ticked by
// default, in the order the file will have. Up and down buttons move a column, so the order
// can be changed with the keyboard and on a touch screen alike; focus follows the moved
// column, so pressing the same button again moves it on.
import {h, uniqueId} from '../core/dom.js';
import {hasText, t} from '../core/i18n.js';

// A column's title as a file for people has it, from what the server's catalogue says it is
// made of (`title`: {key, fallback, id}): the field's title in the interface's language
// ("Konto"), or that field's id ("Konto (ID)"). Without one, the column's name.
export function columnTitle(title, name) {
  if (!title) return name;
  const field = hasText(title.key) ? t(title.key) : title.fallback;
  return title.id ? t('export.id_column', {field}) : field;
}

// onChange() is called after every tick and move. chosen() gives the ticked names in order.
export function columnChooser(onChange) {
  let entries = []; // [{name, ticked}]
  let titles = {}; // the server's titles by column name
  let showNames = false; // whether each column shows its name too, which a program reads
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
        const title = titles[entry.name] ?? entry.name;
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
            showNames ? [' ', h('code', {class: 'export-column-name'}, entry.name)] : null,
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
    // A new choice brings its own columns, all ticked, in the server's order. `named` (column
    // name to title) are the titles of the file for people; `withNames` shows each column's
    // name beside it, for a file for programs.
    reset(names, named, withNames) {
      entries = names.map((name) => ({name, ticked: true}));
      titles = named;
      showNames = withNames;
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
