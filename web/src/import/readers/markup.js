// A small tolerant reader for the tagged formats: OFX 2 and CAMT (XML) and OFX 1 (SGML,
// where an element holding a value has no end tag). It builds a plain tree in the browser
// and in Node alike, which DOMParser would not, and it reads only what bank statements
// use: elements, attributes, text, the five named entities and numeric character
// references. Comments, processing instructions and declarations are skipped; CDATA is
// text. Namespace prefixes are dropped, so "ns2:Ntry" is found as "Ntry".
//
// A node is {name, attributes, text, children}; `text` is the element's own text, trimmed.
// An element that has text but no children when the next tag starts is a value element:
// it is closed right there unless that tag is its own end tag (the SGML rule that also
// holds for every XML value element). An end tag closes the innermost open element of
// that name and everything inside it; an end tag without an open element is ignored.

const namedEntities = {amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0'};

// Text with its character references resolved; an "&" that starts none stays as it is.
export function decodeEntities(text) {
  return text.replace(/&(#x[0-9a-fA-F]{1,6}|#\d{1,7}|[a-zA-Z]{2,8});/g, (whole, name) => {
    if (name[0] === '#') {
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : whole;
    }
    return Object.prototype.hasOwnProperty.call(namedEntities, name) ? namedEntities[name] : whole;
  });
}

function localName(name) {
  const colon = name.indexOf(':');
  return colon >= 0 ? name.slice(colon + 1) : name;
}

function readAttributes(source) {
  const attributes = {};
  for (const match of source.matchAll(/([^\s=/]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g)) {
    attributes[localName(match[1])] = decodeEntities(match[2] ?? match[3]);
  }
  return attributes;
}

function element(name, attributes = {}) {
  return {name, attributes, text: '', children: []};
}

// The tree of `source` under a root node named "#document".
export function parseMarkup(source) {
  const root = element('#document');
  const open = [root];
  const top = () => open[open.length - 1];
  const closeValueElement = () => {
    const current = top();
    if (open.length > 1 && current.children.length === 0 && current.text !== '') open.pop();
  };
  const addText = (raw) => {
    const text = raw.trim();
    if (text === '') return;
    const current = top();
    current.text = current.text ? `${current.text} ${text}` : text;
  };
  let at = 0;
  while (at < source.length) {
    const next = source.indexOf('<', at);
    if (next < 0) {
      addText(decodeEntities(source.slice(at)));
      break;
    }
    if (next > at) addText(decodeEntities(source.slice(at, next)));
    if (source.startsWith('<!--', next)) {
      const end = source.indexOf('-->', next + 4);
      at = end < 0 ? source.length : end + 3;
      continue;
    }
    if (source.startsWith('<![CDATA[', next)) {
      const end = source.indexOf(']]>', next + 9);
      addText(source.slice(next + 9, end < 0 ? source.length : end));
      at = end < 0 ? source.length : end + 3;
      continue;
    }
    if (source[next + 1] === '?' || source[next + 1] === '!') {
      const end = source.indexOf('>', next);
      at = end < 0 ? source.length : end + 1;
      continue;
    }
    const end = source.indexOf('>', next);
    if (end < 0) break;
    const tag = source.slice(next + 1, end);
    at = end + 1;
    if (tag.startsWith('/')) {
      const name = localName(tag.slice(1).trim());
      let index = open.length - 1;
      while (index > 0 && open[index].name !== name) index -= 1;
      if (index > 0) open.length = index;
      continue;
    }
    const match = /^([^\s/>]+)([\s\S]*?)(\/?)\s*$/.exec(tag);
    if (!match) continue;
    closeValueElement();
    const node = element(localName(match[1]), readAttributes(match[2]));
    top().children.push(node);
    if (!match[3]) open.push(node);
  }
  return root;
}

// The first child of `node` named `name`, or null.
export function child(node, name) {
  return node ? node.children.find((item) => item.name === name) || null : null;
}

// The node at the end of a path of child names, or null.
export function path(node, ...names) {
  let current = node;
  for (const name of names) current = child(current, name);
  return current;
}

// The text of the node at a path of child names, or null when it is missing or empty.
export function textAt(node, ...names) {
  const found = path(node, ...names);
  return found && found.text !== '' ? found.text : null;
}

// Every node below `node` with one of the `names`, in document order, not looking inside
// a match.
export function findAll(node, ...names) {
  const found = [];
  const pending = [...node.children].reverse();
  while (pending.length) {
    const current = pending.pop();
    if (names.includes(current.name)) found.push(current);
    else for (let index = current.children.length - 1; index >= 0; index -= 1) pending.push(current.children[index]);
  }
  return found;
}
