// Loaded when a signed-in page holds forms the server rendered (settings, backup restore).
// drawPage: see parts/charts.js.
export {drawPage} from '../workspace/pages.js';
export {startPageForms} from '../forms/start.js';
