// Loaded when the import page opens: the page and its bank-file readers (with PapaParse).
// startWorkspace: see parts/charts.js.
export {startWorkspace} from '../workspace/router.js';
export {renderImport} from '../import/page.js';
