// A confirmation in a modal <dialog>: focus moves into it, Escape cancels, and focus goes
// back to the control that asked. Resolves to true when the user confirms.
import {h} from './dom.js';

export function confirmAction({title, text, confirmLabel, cancelLabel, danger = true}) {
  return new Promise((resolve) => {
    const opener = document.activeElement;
    const titleId = `confirm-title-${Date.now()}`;
    const cancel = h('button', {type: 'button', class: 'button'}, cancelLabel);
    const confirm = h(
      'button',
      {type: 'button', class: danger ? 'button button-danger' : 'button button-primary'},
      confirmLabel,
    );
    const dialog = h(
      'dialog',
      {class: 'confirm', 'aria-labelledby': titleId},
      h('h2', {id: titleId}, title),
      text ? h('p', {}, text) : null,
      h('div', {class: 'actions'}, cancel, confirm),
    );
    let answer = false;
    cancel.addEventListener('click', () => dialog.close());
    confirm.addEventListener('click', () => {
      answer = true;
      dialog.close();
    });
    dialog.addEventListener('close', () => {
      dialog.remove();
      if (opener && typeof opener.focus === 'function') opener.focus();
      resolve(answer);
    });
    document.body.appendChild(dialog);
    dialog.showModal();
    cancel.focus();
  });
}
