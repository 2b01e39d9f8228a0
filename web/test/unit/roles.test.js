import assert from 'node:assert/strict';
import {test} from 'node:test';
// What each role may do is checked against the real server in test/api/roles.test.js.
import {listColumns, formFields} from '../../src/records/fields.js';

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
