import assert from 'node:assert/strict';
import {test} from 'node:test';
import {listColumns, formFields} from '../../src/records/fields.js';
import {isAdministrator, mayImport, mayWrite, roleOf} from '../../src/core/roles.js';

test('each role answers what it may do', () => {
  // [me, fallback, role, administrator, may write, may import]
  const cases = [
    [{id_role: 1}, undefined, 1, true, true, true],
    [{id_role: '2'}, undefined, 2, false, true, true],
    [{id_role: 3}, undefined, 3, false, false, false],
    [null, undefined, 3, false, false, false],
    [null, 2, 2, false, true, true],
  ];
  for (const [me, fallback, role, administrator, writes, imports] of cases) {
    const name = JSON.stringify([me, fallback]);
    assert.equal(roleOf(me, fallback), role, name);
    assert.equal(isAdministrator(role), administrator, name);
    assert.equal(mayWrite(role), writes, name);
    assert.equal(mayImport(role), imports, name);
  }
});

test('only administrators see and choose the owner of a record', () => {
  const fields = [{name: 'id'}, {name: 'name'}, {name: 'id_user'}, {name: 'amount'}];
  for (const [role, owner] of [
    [1, true],
    [2, false],
    [3, false],
  ]) {
    assert.equal(
      listColumns(fields, role).some((field) => field.name === 'id_user'),
      owner,
      `list ${role}`,
    );
    assert.equal(
      formFields(fields, role).some((field) => field.name === 'id_user'),
      owner,
      `form ${role}`,
    );
  }
});
