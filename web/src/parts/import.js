// Loaded when the import page opens: the page and its bank-file readers (with PapaParse).
// drawPage: see parts/charts.js.
export {drawPage} from '../workspace/pages.js';
export {renderImport} from '../import/page.js';
