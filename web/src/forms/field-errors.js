// Error texts next to the fields of a server-rendered form: each control gets a paragraph
// after it, tied to it with aria-describedby, and aria-invalid while it shows an error.
import {h} from '../core/dom.js';

function errorElement(control) {
  const id = `${control.id || control.name}-error`;
  let element = document.getElementById(id);
  if (!element) {
    element = h('p', {class: 'field-error', id, hidden: true});
    const field = control.closest('.field') || control.parentElement;
    field.appendChild(element);
    const described = (control.getAttribute('aria-describedby') || '').split(' ').filter(Boolean);
    if (!described.includes(id)) control.setAttribute('aria-describedby', [...described, id].join(' '));
  }
  return element;
}

export function setFieldError(control, text) {
  const element = errorElement(control);
  element.textContent = text;
  element.hidden = false;
  control.setAttribute('aria-invalid', 'true');
}

export function clearFieldError(control) {
  const element = errorElement(control);
  element.textContent = '';
  element.hidden = true;
  control.removeAttribute('aria-invalid');
}

// Shows a text in the form's own alert area (an element with the class form-error).
export function setFormError(form, text) {
  let element = form.querySelector('.form-error');
  if (!element) {
    element = h('p', {class: 'form-error', role: 'alert'});
    form.prepend(element);
  }
  element.textContent = text;
  element.hidden = !text;
}
