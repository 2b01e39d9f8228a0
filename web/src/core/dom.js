// Builds DOM nodes without HTML strings: every text goes in as a text node, so nothing
// that comes from the server or the user can become markup.

// h('a', {href: '/', class: 'x', onClick: fn}, 'text', child) → element.
// Attribute values of false, null or undefined are left out; true sets a boolean attribute.
// Keys starting with "on" and a capital letter add event listeners; "dataset" takes an
// object of data-* values.
export function h(tag, attributes, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (value === false || value === null || value === undefined) continue;
    if (/^on[A-Z]/.test(name)) {
      element.addEventListener(name.slice(2).toLowerCase(), value);
    } else if (name === 'dataset') {
      Object.assign(element.dataset, value);
    } else if (name === 'value' && 'value' in element) {
      element.value = value;
    } else {
      element.setAttribute(name, value === true ? '' : String(value));
    }
  }
  append(element, children);
  return element;
}

// Appends children: nodes as they are, strings and numbers as text, arrays flattened,
// null/undefined/false skipped.
export function append(parent, children) {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    if (Array.isArray(child)) append(parent, child);
    else if (child instanceof Node) parent.appendChild(child);
    else parent.appendChild(document.createTextNode(String(child)));
  }
  return parent;
}

// Replaces every child of `parent`.
export function replace(parent, ...children) {
  parent.replaceChildren();
  return append(parent, children);
}

let uniqueCounter = 0;

// A document-unique id for pairing labels with controls.
export function uniqueId(prefix) {
  uniqueCounter += 1;
  return `${prefix}-${uniqueCounter}`;
}
