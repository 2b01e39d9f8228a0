// Reads the small YAML subset the locale files are written in: nested mappings of
// "key: value" lines indented by spaces, plain or quoted scalars, comments and blank lines.
// Anything else is refused, so a locale file that leaves the subset fails the check loudly.

function scalar(text, where) {
  const value = text.trim();
  if (value.startsWith('"')) {
    if (!value.endsWith('"') || value.length < 2) throw new Error(`${where}: unterminated string`);
    return JSON.parse(value);
  }
  if (value.startsWith("'")) {
    if (!value.endsWith("'") || value.length < 2) throw new Error(`${where}: unterminated string`);
    return value.slice(1, -1).replace(/''/g, "'");
  }
  if (/^[|>[{&*!%@`]/.test(value)) throw new Error(`${where}: unsupported YAML syntax`);
  return value.replace(/\s+#.*$/, '');
}

// Returns a flat map of dotted keys to texts, like the server's loader.
export function flatLocale(source) {
  const flat = new Map();
  const stack = [];
  source.split('\n').forEach((line, index) => {
    const where = `line ${index + 1}`;
    if (/^\s*(#.*)?$/.test(line)) return;
    const match = /^( *)([^\s:#][^:]*?):(?:\s+(.*))?$/.exec(line);
    if (!match) throw new Error(`${where}: expected "key: value"`);
    const indent = match[1].length;
    while (stack.length && stack[stack.length - 1].indent >= indent) stack.pop();
    const key = [...stack.map((entry) => entry.key), match[2]].join('.');
    if (match[3] === undefined || match[3].trim() === '' || match[3].trim().startsWith('#')) {
      stack.push({indent, key: match[2]});
      return;
    }
    if (flat.has(key)) throw new Error(`${where}: duplicate key ${key}`);
    flat.set(key, scalar(match[3], where));
  });
  return flat;
}
