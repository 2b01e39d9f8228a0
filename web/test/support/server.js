// Starts a real zentally from the build tree on a free loopback port with a fresh data
// folder, waits for its ready line, and stops it again by its process id.
import {spawn} from 'node:child_process';
import {mkdtempSync, mkdirSync, rmSync, writeFileSync} from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export function buildDirectory() {
  const build = process.env.ZENTALLY_BUILD;
  if (!build) throw new Error('ZENTALLY_BUILD must name the build tree');
  return path.resolve(build);
}

export function serverProgram() {
  return path.join(buildDirectory(), 'zentally');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.unref();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Resolves to {url, port, folder, output(), stop()} once the server printed
// "Zentally listening on". Rejects with the server's error output when it ends before that
// or stays silent for 60 seconds.
export async function startServer() {
  const share = path.join(buildDirectory(), 'share', 'zentally');
  const folder = mkdtempSync(path.join(os.tmpdir(), 'zentally-web-'));
  mkdirSync(path.join(folder, 'data'));
  const port = await freePort();
  const config = path.join(folder, 'config.yaml');
  writeFileSync(
    config,
    [
      'app:',
      '  host: 127.0.0.1',
      `  port: ${port}`,
      'database:',
      '  engine: sqlite',
      '  sqlite:',
      `    path: ${JSON.stringify(path.join(folder, 'data', 'zentally.sqlite'))}`,
      'paths:',
      `  languages: ${JSON.stringify(path.join(share, 'lang'))}`,
      `  plugins: ${JSON.stringify(path.join(share, 'plugins'))}`,
      `  themes: ${JSON.stringify(path.join(share, 'themes'))}`,
      '',
    ].join('\n'),
  );

  const child = spawn(serverProgram(), ['-c', config], {stdio: ['ignore', 'pipe', 'pipe']});
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));

  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`zentally printed no ready line in 60 s:\n${stderr}`)), 60000);
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      if (stdout.includes('Zentally listening on')) {
        clearTimeout(timer);
        resolve();
      }
    });
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    exited.then(({code, signal}) => {
      clearTimeout(timer);
      reject(new Error(`zentally ended before it was ready (${code ?? signal}):\n${stderr}`));
    });
  });

  return {
    url: `http://127.0.0.1:${port}`,
    port,
    folder,
    output: () => ({stdout, stderr}),
    // Stops the server and fails when it did not end cleanly: an exit code other than 0, a
    // request that failed internally, or a sanitizer report on standard error.
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const {code, signal} = await exited;
      rmSync(folder, {recursive: true, force: true});
      if (code !== 0 || /internal error|AddressSanitizer|LeakSanitizer|runtime error:/.test(stderr)) {
        throw new Error(`zentally ended with ${code ?? signal}:\n${stderr}`);
      }
    },
  };
}
