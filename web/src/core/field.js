// The fields of the forms, built one way: a wrapper, a label bound to its control, an optional
// hint, and an error line the control names in aria-describedby and that sets aria-invalid
// while it shows. The errors of a whole form are shown one way too (formError). The public
// pages' fields are in the server's HTML; forms/field-errors.js gives them the same error line.
import {h} from './dom.js';

// Shows `text` in a field's error line, or hides the line when `text` is empty; the control
// is marked invalid exactly while its error shows.
export function showFieldError(control, error, text) {
  error.textContent = text || '';
  error.hidden = !text;
  if (text) control.setAttribute('aria-invalid', 'true');
  else control.removeAttribute('aria-invalid');
}

// Whether the control shows an error now.
export function isInvalid(control) {
  return control.getAttribute('aria-invalid') === 'true';
}

// Adds ids to what a control's aria-describedby names, after those it names already.
export function describeBy(control, ...ids) {
  const described = (control.getAttribute('aria-describedby') || '').split(' ').filter(Boolean);
  const added = ids.filter((id) => id && !described.includes(id));
  if (added.length) control.setAttribute('aria-describedby', [...described, ...added].join(' '));
}

// field({label, control, ...}) → {wrapper, control, label, hint, error, setError, clearError}.
// `control` carries its id (the label's for, and the prefix of the hint's and the error's ids).
// `label` is its text; `required` adds the visual mark (the control states it for itself).
// `hint` is a text (a hint paragraph the control is described by) or an element given as it
// is (described by it when it has an id). `before` and `after` stand between the label and
// the control and after the control; `error: false` leaves the error line out for a field
// that never shows one. `className` and `dataset` go on the wrapper.
export function field({
  label,
  control,
  hint = null,
  required = false,
  before = null,
  after = null,
  error = true,
  className = 'field',
  dataset = null,
}) {
  const hintElement =
    hint === null || hint instanceof Node ? hint : h('p', {class: 'field-hint', id: `${control.id}-hint`}, hint);
  const errorElement = error ? h('p', {class: 'field-error', id: `${control.id}-error`, hidden: true}) : null;
  describeBy(control, hintElement?.id, errorElement?.id);
  const labelElement = h(
    'label',
    {for: control.id},
    label,
    required ? h('span', {class: 'required-mark', 'aria-hidden': 'true'}, ' *') : null,
  );
  const wrapper = h(
    'div',
    {class: className, dataset},
    labelElement,
    before,
    control,
    after,
    hintElement,
    errorElement,
  );
  const setError = (text) => showFieldError(control, errorElement, text);
  return {
    wrapper,
    control,
    label: labelElement,
    hint: hintElement,
    error: errorElement,
    setError,
    clearError: () => setError(''),
  };
}

// The alert a form shows its own errors in (what no single field is to blame for), hidden
// until there is one. `tag` is 'div' for a form whose errors can be more than one line.
export function formError({className = null, tag = 'p'} = {}) {
  return h(tag, {class: className ? `form-error ${className}` : 'form-error', role: 'alert', hidden: true});
}

// Shows `text` (or nodes) in a form's alert, or hides it when there is nothing to say.
export function showFormError(element, ...content) {
  const texts = content.filter((part) => part !== null && part !== undefined && part !== false && part !== '');
  element.replaceChildren(...texts);
  element.hidden = texts.length === 0;
}

// A form's alert that shows `content` (a text, a node or a list of them) from the start: what
// a request the form sent ended with, drawn where the form reports. `tag` is 'div' for an
// alert of paragraphs.
export function formAlert(content, tag = 'p') {
  return h(tag, {class: 'form-error', role: 'alert'}, content);
}

// Marks `blamed` (or none) as the control a form's alert speaks of, and no other of
// `controls`: a form whose choices have no error lines of their own.
export function markInvalid(controls, blamed) {
  for (const control of controls) control.removeAttribute('aria-invalid');
  if (blamed) blamed.setAttribute('aria-invalid', 'true');
}
