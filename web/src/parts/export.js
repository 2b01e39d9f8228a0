// Loaded when the export page opens. startWorkspace: see parts/charts.js.
export {startWorkspace} from '../workspace/router.js';
export {renderExport} from '../export/page.js';
