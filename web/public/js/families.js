// The workspace's families: search by name, the last changed first; a new
// family; an import of a plan's files (the three record files, or a TOML
// plan) as uploads.

import { api, ApiFailure } from './api.js';
import { h, clear, uid, debounce, localTime, announce } from './dom.js';
import { go } from './router.js';
import { confirmDialog } from './dialog.js';

function failureText(e) {
  if (e instanceof ApiFailure) {
    const first = e.body.errors && e.body.errors[0];
    return first ? first.message : e.reason;
  }
  return e.message;
}

function familyList(families, searching) {
  if (families.length === 0) {
    return h('p', { class: 'empty' }, searching ? 'No family has a name that holds this text.' : 'No families yet.');
  }
  return h('ul', { class: 'family-list' }, families.map((family) => h('li', {},
    h('a', { href: `#/families/${family.id}` }, family.name),
    h('span', { class: 'family-meta' }, `changed ${localTime(family.updated_at)}, revision ${family.revision}`),
    family.notes ? h('span', { class: 'family-notes' }, family.notes) : null)));
}

function createForm() {
  const nameId = uid('new');
  const notesId = uid('new');
  const noteId = uid('note');
  const name = h('input', { id: nameId, type: 'text', required: true, maxlength: 100, autocomplete: 'off', 'aria-describedby': noteId });
  const notes = h('textarea', { id: notesId, rows: 2, maxlength: 10000 });
  const note = h('p', { id: noteId, class: 'form-note', role: 'status' });
  const form = h('form', { class: 'panel', 'aria-labelledby': 'new-heading' },
    h('h2', { id: 'new-heading' }, 'New family'),
    h('div', { class: 'field' }, h('label', { for: nameId }, 'Name of the new family'), name),
    h('div', { class: 'field' }, h('label', { for: notesId }, 'Notes (optional)'), notes),
    h('button', { type: 'submit', class: 'primary' }, 'Create the family'),
    note);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (name.value.trim() === '') {
      note.textContent = 'Give the family a name.';
      name.focus();
      return;
    }
    try {
      const family = await api('POST', '/api/families', { json: { name: name.value, notes: notes.value } });
      announce(`Family ${family.name} created`);
      go(`#/families/${family.id}`);
    } catch (e) {
      note.textContent = `Not created: ${failureText(e)}`;
    }
  });
  return form;
}

function importForm() {
  const filesId = uid('import');
  const nameId = uid('import');
  const noteId = uid('note');
  const helpId = uid('help');
  const files = h('input', {
    id: filesId, type: 'file', multiple: true, accept: '.mst,.zor,.toml,.MST,.ZOR,.TOML',
    'aria-describedby': helpId,
  });
  const name = h('input', { id: nameId, type: 'text', maxlength: 100, autocomplete: 'off' });
  const note = h('p', { id: noteId, class: 'form-note', role: 'status' });
  const form = h('form', { class: 'panel', 'aria-labelledby': 'import-heading' },
    h('h2', { id: 'import-heading' }, 'Import a family'),
    h('div', { class: 'field' },
      h('label', { for: filesId }, 'Plan files'),
      files,
      h('p', { class: 'help', id: helpId },
        'The record files zor.mst, children.zor and funding.zor of one folder, or one TOML plan file.')),
    h('div', { class: 'field' }, h('label', { for: nameId }, 'Name of the imported family (optional)'), name),
    h('button', { type: 'submit' }, 'Import'),
    note);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (files.files.length === 0) {
      note.textContent = 'Choose the files to import first.';
      files.focus();
      return;
    }
    const upload = new FormData();
    for (const file of files.files) upload.append('files', file, file.name);
    if (name.value.trim() !== '') upload.append('name', name.value);
    try {
      let family;
      try {
        family = await api('POST', '/api/import', { form: upload });
      } catch (e) {
        // A plan that a family has already: asked, and imported as a copy when wanted.
        if (!(e instanceof ApiFailure && e.status === 409 && e.body && e.body.same_as)) throw e;
        const again = await confirmDialog({
          title: 'The same plan is in the workspace',
          text: `The plan is the same as that of ${e.body.same_as.name} (family ${e.body.same_as.id}). `
            + 'Import it as a new family all the same?',
          yes: 'Import as a new family', no: 'Do not import',
        });
        if (!again) {
          note.textContent = `Not imported: the plan is that of ${e.body.same_as.name}.`;
          return;
        }
        upload.append('same_plan', 'import');
        family = await api('POST', '/api/import', { form: upload });
      }
      announce(`Family ${family.name} imported`);
      go(`#/families/${family.id}`);
    } catch (e) {
      note.textContent = `Not imported: ${failureText(e)}`;
    }
  });
  return form;
}

export async function familiesView(main) {
  const searchId = uid('search');
  const search = h('input', { id: searchId, type: 'search', autocomplete: 'off' });
  const results = h('div', { class: 'family-results', 'aria-live': 'polite' });
  let sequence = 0;
  const load = async () => {
    sequence += 1;
    const mine = sequence;
    const answer = await api('GET', '/api/families', { query: { name: search.value.trim() } });
    if (mine !== sequence) return;
    clear(results).append(familyList(answer.families, search.value.trim() !== ''));
  };
  search.addEventListener('input', debounce(() => load().catch(() => {}), 250));
  main.append(
    h('h1', { tabindex: '-1' }, 'Families'),
    h('div', { class: 'columns' },
      h('section', { class: 'panel', 'aria-labelledby': 'list-heading' },
        h('h2', { id: 'list-heading' }, 'The workspace'),
        h('div', { class: 'field' }, h('label', { for: searchId }, 'Search by name'), search),
        h('p', { class: 'help' }, 'The family changed last comes first. ',
          h('a', { href: '#/overview' }, 'All families at a glance'), ': the figures side by side, and the handouts.'),
        results),
      h('div', { class: 'side' }, createForm(), importForm())));
  await load();
}
