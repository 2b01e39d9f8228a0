// The pages' own sentences for the server's refusals name codes the server raises: each
// comes from the one registry of failures in core/error.h, so a renamed or removed code
// shows up here instead of silently falling back to the general text.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';
import {refusalKeys as exportRefusals} from '../../src/export/refusals.js';
import {refusalKeys as importRefusals} from '../../src/import/texts.js';

const registry = readFileSync(new URL('../../../core/error.h', import.meta.url), 'utf8');
const serverCodes = new Set([...registry.matchAll(/ErrorKind \w+\{"([a-z_]+)", (\d{3})\}/g)].map((match) => match[1]));

test('the registry is read', () => {
  assert.ok(serverCodes.has('invalid_input') && serverCodes.has('not_found'), [...serverCodes].join(' '));
});

test('every refusal a page explains is a code the server raises', () => {
  // "too_large" is the import page's own name for a body the server would not read.
  const pageOwn = new Set(['too_large']);
  for (const [page, keys] of [
    ['export', exportRefusals],
    ['import', importRefusals],
  ]) {
    for (const code of Object.keys(keys)) {
      if (pageOwn.has(code)) continue;
      assert.ok(serverCodes.has(code), `${page}: ${code} is not in core/error.h`);
    }
  }
});
