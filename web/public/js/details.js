// A family's name and notes, and deleting the family (after a question).

import { api } from './api.js';
import { h, uid, announce } from './dom.js';
import { confirmDialog } from './dialog.js';
import { dropEditor } from './family.js';
import { go } from './router.js';

export async function detailsView(panel, family) {
  const revisions = await api('GET', `/api/families/${family.id}/revisions`);
  const nameId = uid('name');
  const notesId = uid('notes');
  const name = h('input', { id: nameId, type: 'text', maxlength: 100, autocomplete: 'off', value: family.name });
  const notes = h('textarea', { id: notesId, rows: 4, maxlength: 10000, value: family.notes });
  const note = h('p', { class: 'form-note', role: 'status' });
  const form = h('form', { class: 'panel', 'aria-labelledby': 'rename-heading' },
    h('h2', { id: 'rename-heading' }, 'Name and notes'),
    h('div', { class: 'field' }, h('label', { for: nameId }, 'Family name'), name),
    h('div', { class: 'field' }, h('label', { for: notesId }, 'Notes'), notes),
    h('button', { type: 'submit', class: 'primary' }, 'Save the name and notes'),
    note);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    try {
      const changed = await api('PATCH', `/api/families/${family.id}`, { json: { name: name.value, notes: notes.value } });
      document.querySelector('main h1').textContent = changed.name;
      note.textContent = 'The name and notes are saved.';
    } catch (e) {
      note.textContent = `Not saved: ${e.message}`;
    }
  });
  const count = revisions.revisions.length;
  const remove = h('section', { class: 'panel danger-zone', 'aria-labelledby': 'delete-heading' },
    h('h2', { id: 'delete-heading' }, 'Delete the family'),
    h('p', {}, `Deletes the family and its ${count === 1 ? 'one revision' : `${count} revisions`} from the workspace.`),
    h('button', {
      type: 'button', class: 'danger',
      onclick: async () => {
        const yes = await confirmDialog({
          title: `Delete ${family.name}?`,
          text: `The family, its plan and ${count === 1 ? 'its one revision' : `all ${count} revisions`} are deleted from the workspace. This cannot be undone.`,
          yes: 'Delete the family', no: 'Keep it',
        });
        if (!yes) return;
        try {
          await api('DELETE', `/api/families/${family.id}`);
          dropEditor(family.id);
          announce(`${family.name} deleted`);
          go('#/');
        } catch (e) {
          note.textContent = `Not deleted: ${e.message}`;
        }
      },
    }, 'Delete this family'));
  panel.append(form, remove);
}
