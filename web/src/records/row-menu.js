// The actions of a list row. One action stays a button of its own; several go behind one
// "Actions" button, so that a row of a list keeps the width of its values. The menu is a
// disclosure: the button says whether it is open, the actions follow it in the tab order,
// the arrow keys move between them, and Escape, a click elsewhere or leaving it with the
// keyboard closes it. On a phone, where a row is a card with room for its buttons, the
// style sheet shows the actions themselves and hides the button.
import {h, uniqueId} from '../core/dom.js';
import {t} from '../core/i18n.js';

// Space between the menu and the button or the window's edge, in CSS pixels.
const gap = 4;

// `actions` are the row's buttons and links; `name` names the row for screen readers.
// Returns what the actions cell holds.
export function rowActionMenu(actions, name) {
  if (actions.length < 2) return actions;
  const id = uniqueId('row-actions');
  const toggle = h(
    'button',
    {
      type: 'button',
      class: 'button button-small row-menu-toggle',
      'aria-expanded': 'false',
      'aria-controls': id,
      'aria-label': `${t('actions')}: ${name}`,
    },
    t('actions'),
    h('span', {class: 'row-menu-caret', 'aria-hidden': 'true'}),
  );
  const items = h('div', {class: 'row-menu-items', id}, actions);
  const menu = h('div', {class: 'row-menu'}, toggle, items);

  // The menu lies over the page beside its button; the list's scrolling box would cut it off.
  function place() {
    const button = toggle.getBoundingClientRect();
    const width = items.offsetWidth;
    const height = items.offsetHeight;
    const left = Math.max(gap, Math.min(button.right - width, window.innerWidth - width - gap));
    const below = button.bottom + gap;
    const above = button.top - gap - height;
    const top = below + height > window.innerHeight - gap && above >= gap ? above : below;
    items.style.left = `${left}px`;
    items.style.top = `${top}px`;
  }

  function onOutside(event) {
    if (!menu.contains(event.target)) close(false);
  }

  function open() {
    menu.classList.add('row-menu-open');
    toggle.setAttribute('aria-expanded', 'true');
    place();
    document.addEventListener('pointerdown', onOutside, true);
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', onResize);
    const first = items.querySelector('a, button');
    if (first) first.focus();
  }

  function close(focusToggle) {
    if (!menu.classList.contains('row-menu-open')) return;
    menu.classList.remove('row-menu-open');
    toggle.setAttribute('aria-expanded', 'false');
    items.style.removeProperty('left');
    items.style.removeProperty('top');
    document.removeEventListener('pointerdown', onOutside, true);
    window.removeEventListener('scroll', place, true);
    window.removeEventListener('resize', onResize);
    if (focusToggle) toggle.focus();
  }

  // A phone turned sideways may change how the row shows its actions: start closed.
  function onResize() {
    close(false);
  }

  toggle.addEventListener('click', () => {
    if (menu.classList.contains('row-menu-open')) close(true);
    else open();
  });
  // Before the action itself runs: a confirmation it opens then hands the focus back to the
  // button, which stays visible, not to the action that the closed menu hides.
  items.addEventListener(
    'click',
    (event) => {
      if (event.target.closest('a, button')) close(true);
    },
    true,
  );
  menu.addEventListener('keydown', (event) => {
    if (!menu.classList.contains('row-menu-open')) return;
    const entries = [...items.querySelectorAll('a, button')];
    const at = entries.indexOf(document.activeElement);
    let next = null;
    if (event.key === 'Escape') {
      event.stopPropagation();
      close(true);
    } else if (event.key === 'ArrowDown') next = entries[(at + 1) % entries.length];
    else if (event.key === 'ArrowUp') next = entries[at > 0 ? at - 1 : entries.length - 1];
    else if (event.key === 'Home') next = entries[0];
    else if (event.key === 'End') next = entries[entries.length - 1];
    if (next) {
      event.preventDefault();
      next.focus();
    }
  });
  menu.addEventListener('focusout', (event) => {
    if (event.relatedTarget && !menu.contains(event.relatedTarget)) close(false);
  });
  return [menu];
}
