// A question that must be answered before going on (deleting a family,
// dropping unsaved changes), as a modal <dialog>: Tab moves between its two
// buttons, Escape answers no, and focus goes back where it was.

import { h } from './dom.js';

export function confirmDialog({ title, text, yes, no }) {
  return new Promise((resolve) => {
    const back = document.activeElement;
    const dialog = h('dialog', { class: 'dialog', 'aria-labelledby': 'dialog-title', 'aria-describedby': 'dialog-text' },
      h('h2', { id: 'dialog-title' }, title),
      h('p', { id: 'dialog-text' }, text),
      h('div', { class: 'button-row' },
        h('button', { type: 'button', class: 'danger', value: 'yes', onclick: () => dialog.close('yes') }, yes),
        h('button', { type: 'button', value: 'no', autofocus: true, onclick: () => dialog.close('no') }, no)));
    dialog.addEventListener('close', () => {
      dialog.remove();
      if (back && back.isConnected) back.focus();
      resolve(dialog.returnValue === 'yes');
    });
    document.body.append(dialog);
    dialog.showModal();
  });
}
