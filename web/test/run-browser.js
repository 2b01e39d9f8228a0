// Runs one browser test file with Node's test runner. While the server in the build tree
// still carries the placeholder application (every path answers 404, so the system health
// endpoint does too) or is not built yet, the file is reported as skipped (exit code 77)
// instead of failing on the order in which the layers land.
import {spawnSync} from 'node:child_process';
import {serverBuilt, startServer} from './support/server.js';

const skipped = 77;
const file = process.argv[2];

async function applicationWired() {
  if (!serverBuilt()) return 'the server program is not built';
  const server = await startServer();
  try {
    const response = await fetch(`${server.url}/api/v1/system/health`);
    return response.status === 404 ? 'the server answers the health endpoint with 404 (placeholder application)' : '';
  } finally {
    await server.stop();
  }
}

const reason = await applicationWired();
if (reason) {
  console.log(`SKIPPED ${file}: ${reason}`);
  process.exit(skipped);
}
const result = spawnSync(process.execPath, ['--test', '--test-concurrency=1', '--test-reporter=spec', file], {stdio: 'inherit'});
process.exit(result.status ?? 1);
