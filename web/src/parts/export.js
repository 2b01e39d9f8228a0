// Loaded when the export page opens. drawPage: see parts/charts.js.
export {drawPage} from '../workspace/pages.js';
export {renderExport} from '../export/page.js';
