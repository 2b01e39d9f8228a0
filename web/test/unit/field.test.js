import assert from 'node:assert/strict';
import {beforeEach, describe, test} from 'node:test';
import {installFakeDocument} from '../support/fake-dom.js';

const body = installFakeDocument();
const {h} = await import('../../src/core/dom.js');
const {field, formAlert, formError, markInvalid, showFormError} = await import('../../src/core/field.js');
const {clearFieldError, setFieldError, setFormError} = await import('../../src/forms/field-errors.js');

// What a screen reader is told about a control: its label, what describes it, whether it is
// invalid, and which of its describing lines show.
function wiring(wrapper, control) {
  const label = wrapper.children.find((child) => child.tagName === 'LABEL');
  const described = (control.getAttribute('aria-describedby') || '').split(' ').filter(Boolean);
  return {
    labelFor: label ? label.getAttribute('for') : null,
    described,
    shown: described
      .map((id) => document.getElementById(id))
      .map((line) => (line && !line.hidden ? line.textContent : null)),
    invalid: control.getAttribute('aria-invalid'),
  };
}

describe('a field built by field()', () => {
  beforeEach(() => body.replaceChildren());

  const cases = [
    {
      name: 'with a hint',
      make: () => ({label: 'Password', control: h('input', {id: 'pw'}), hint: 'At least 8 bytes'}),
      described: ['pw-hint', 'pw-error'],
      quiet: ['At least 8 bytes', null],
      failing: ['At least 8 bytes', 'Too short'],
    },
    {
      name: 'without a hint',
      make: () => ({label: 'Day', control: h('input', {id: 'day'})}),
      described: ['day-error'],
      quiet: [null],
      failing: ['Too short'],
    },
    {
      name: 'whose control is described already',
      make: () => ({label: 'Unit', control: h('select', {id: 'unit', 'aria-describedby': 'unit-live'})}),
      described: ['unit-live', 'unit-error'],
      quiet: [null, null],
      failing: [null, 'Too short'],
    },
    {
      name: 'with a hint element of its own',
      make: () => ({label: 'Ids', control: h('input', {id: 'ids'}), hint: h('p', {id: 'ids-note'}, 'Row ids')}),
      described: ['ids-note', 'ids-error'],
      quiet: ['Row ids', null],
      failing: ['Row ids', 'Too short'],
    },
  ];
  for (const {name, make, described, quiet, failing} of cases) {
    test(name, () => {
      const options = make();
      const built = field(options);
      body.appendChild(built.wrapper);
      const id = options.control.id;
      assert.equal(built.control, options.control);
      assert.deepEqual(wiring(built.wrapper, built.control), {labelFor: id, described, shown: quiet, invalid: null});
      built.setError('Too short');
      assert.deepEqual(wiring(built.wrapper, built.control), {
        labelFor: id,
        described,
        shown: failing,
        invalid: 'true',
      });
      built.setError('');
      assert.deepEqual(wiring(built.wrapper, built.control), {labelFor: id, described, shown: quiet, invalid: null});
      built.setError('Again');
      built.clearError();
      assert.deepEqual(wiring(built.wrapper, built.control), {labelFor: id, described, shown: quiet, invalid: null});
      assert.equal(built.error.textContent, '');
    });
  }

  test('keeps the order label, before, control, after, hint, error', () => {
    const before = h('span', {id: 'b'});
    const after = h('span', {id: 'a'});
    const built = field({label: 'Account', control: h('select', {id: 'acc'}), hint: 'Which', before, after});
    assert.deepEqual(
      built.wrapper.children.map((child) => child.id || child.tagName),
      ['LABEL', 'b', 'acc', 'a', 'acc-hint', 'acc-error'],
    );
    assert.equal(built.wrapper.className, 'field');
  });

  test('without an error line describes the control by its hint alone', () => {
    const built = field({label: 'Search', control: h('input', {id: 'q'}), error: false});
    assert.equal(built.error, null);
    assert.equal(built.control.getAttribute('aria-describedby'), null);
    assert.deepEqual(
      built.wrapper.children.map((child) => child.tagName),
      ['LABEL', 'INPUT'],
    );
  });

  test('a required field marks its label for the eye only', () => {
    const built = field({label: 'Amount', control: h('input', {id: 'amount'}), required: true});
    const mark = built.label.children[0];
    assert.equal(built.label.textContent, 'Amount *');
    assert.equal(mark.getAttribute('aria-hidden'), 'true');
  });
});

describe('the errors of a server-rendered form', () => {
  beforeEach(() => body.replaceChildren());

  test('a control gets one error line, named once in its description', () => {
    const control = h('input', {id: 'username', 'aria-describedby': 'username-hint'});
    const form = h('form', {}, h('div', {class: 'field'}, h('label', {for: 'username'}, 'Name'), control));
    body.appendChild(form);
    setFieldError(control, 'Required');
    setFieldError(control, 'Still required');
    const wrapper = control.closest('.field');
    assert.deepEqual(wiring(wrapper, control), {
      labelFor: 'username',
      described: ['username-hint', 'username-error'],
      shown: [null, 'Still required'],
      invalid: 'true',
    });
    assert.equal(wrapper.children.filter((child) => child.className === 'field-error').length, 1);
    clearFieldError(control);
    assert.deepEqual(wiring(wrapper, control).shown, [null, null]);
    assert.equal(control.getAttribute('aria-invalid'), null);
  });

  test("a form's alert shows while it has a text", () => {
    const form = h('form', {}, h('input', {id: 'x'}));
    setFormError(form, 'Refused');
    const alert = form.querySelector('.form-error');
    assert.equal(form.children[0], alert);
    assert.deepEqual([alert.getAttribute('role'), alert.hidden, alert.textContent], ['alert', false, 'Refused']);
    setFormError(form, '');
    assert.deepEqual([alert.hidden, alert.textContent], [true, '']);
    assert.equal(form.children.filter((child) => child.className === 'form-error').length, 1);
  });

  test('formError() starts hidden and showFormError() fills and empties it', () => {
    const alert = formError({className: 'export-error'});
    assert.deepEqual(
      [alert.className, alert.getAttribute('role'), alert.hidden],
      ['form-error export-error', 'alert', true],
    );
    showFormError(alert, 'No rows');
    assert.deepEqual([alert.hidden, alert.textContent], [false, 'No rows']);
    showFormError(alert, '');
    assert.deepEqual([alert.hidden, alert.textContent], [true, '']);
  });

  test('formAlert() shows its content at once', () => {
    const alert = formAlert([h('p', {}, 'Refused'), null], 'div');
    assert.deepEqual(
      [alert.tagName, alert.className, alert.getAttribute('role'), alert.hidden],
      ['DIV', 'form-error', 'alert', false],
    );
    assert.equal(alert.textContent, 'Refused');
  });

  test('markInvalid() marks the control an alert blames and no other', () => {
    const controls = ['a', 'b', 'c'].map((id) => h('select', {id}));
    markInvalid(controls, controls[0]);
    assert.deepEqual(
      controls.map((control) => control.getAttribute('aria-invalid')),
      ['true', null, null],
    );
    markInvalid(controls, controls[2]);
    assert.deepEqual(
      controls.map((control) => control.getAttribute('aria-invalid')),
      [null, null, 'true'],
    );
    markInvalid(controls, null);
    assert.deepEqual(
      controls.map((control) => control.getAttribute('aria-invalid')),
      [null, null, null],
    );
  });
});
