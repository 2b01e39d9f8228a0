// Loaded when a signed-in page holds forms the server rendered (settings, backup restore).
// startWorkspace: see parts/charts.js.
export {startWorkspace} from '../workspace/router.js';
export {startPageForms} from '../forms/start.js';
