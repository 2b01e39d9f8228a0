// Bundles the front end into the scripts the server serves: `node web/tools/bundle.js OUT`
// writes OUT/app.js (every signed-in page), OUT/menu.js and OUT/import-file.js (which only
// load app.js, for pages that still name them), OUT/workflows.js (the public pages' forms),
// the parts app.js loads when a page needs them (OUT/chunks/), and OUT/preload.json.
//
// preload.json names, for each script a page names, the parts that script imports before it
// runs: the pages announce them beside the script (<link rel="modulepreload">), so that the
// browser fetches them at once instead of after the script has arrived.
import {mkdirSync, rmSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import * as esbuild from 'esbuild';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'src');
const out = path.resolve(process.argv[2] || '');
if (!process.argv[2]) {
  console.error('Usage: node web/tools/bundle.js OUTPUT-FOLDER');
  process.exit(2);
}

// Module scripts for the browsers of the last few years, which all have Intl and fetch.
// preserveSymlinks: a node_modules that is a link to a shared folder resolves inside it.
const common = {
  bundle: true,
  format: 'esm',
  minify: true,
  target: ['es2020', 'chrome100', 'firefox100', 'safari15'],
  charset: 'utf8',
  preserveSymlinks: true,
  logLevel: 'warning',
  metafile: true,
};

rmSync(out, {recursive: true, force: true});
mkdirSync(out, {recursive: true});

const signedIn = await esbuild.build({
  ...common,
  entryPoints: ['app.js', 'menu.js', 'import-file.js'].map((entry) => path.join(source, entry)),
  splitting: true,
  outdir: out,
  chunkNames: 'chunks/[name]-[hash]',
});
// The public pages share nothing with the signed-in ones: one script without parts.
const publicPages = await esbuild.build({
  ...common,
  entryPoints: [path.join(source, 'workflows.js')],
  outdir: out,
});

// The outputs a script imports before it runs, its own imports' imports too, as paths
// relative to the output folder.
const outputs = {...signedIn.metafile.outputs, ...publicPages.metafile.outputs};
function staticImports(file, found = new Set()) {
  for (const imported of outputs[file].imports) {
    if (imported.kind !== 'import-statement' || found.has(imported.path)) continue;
    found.add(imported.path);
    staticImports(imported.path, found);
  }
  return found;
}

const preload = {};
for (const [file, output] of Object.entries(outputs)) {
  if (!output.entryPoint) continue;
  const relative = (name) => path.relative(out, path.resolve(name)).split(path.sep).join('/');
  preload[relative(file)] = [...staticImports(file)].map(relative).sort();
}
writeFileSync(path.join(out, 'preload.json'), `${JSON.stringify(preload, null, 2)}\n`);
