// Error texts next to the fields of a server-rendered form: each control gets the error line
// of core/field.js after it the first time it needs one, and the form its alert.
import {h} from '../core/dom.js';
import {describeBy, showFieldError, showFormError} from '../core/field.js';

function errorElement(control) {
  const id = `${control.id || control.name}-error`;
  let element = document.getElementById(id);
  if (!element) {
    element = h('p', {class: 'field-error', id, hidden: true});
    const field = control.closest('.field') || control.parentElement;
    field.appendChild(element);
    describeBy(control, id);
  }
  return element;
}

export function setFieldError(control, text) {
  showFieldError(control, errorElement(control), text);
}

export function clearFieldError(control) {
  showFieldError(control, errorElement(control), '');
}

// Shows a text in the form's own alert area (an element with the class form-error).
export function setFormError(form, text) {
  let element = form.querySelector('.form-error');
  if (!element) {
    element = h('p', {class: 'form-error', role: 'alert'});
    form.prepend(element);
  }
  showFormError(element, text);
}
