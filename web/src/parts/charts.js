// Loaded when a page with charts opens: the reports and an account's balance history, with
// Chart.js. Every part re-exports drawPage, which reaches all the code the signed-in
// pages share, so that the bundler keeps that code in one part beside app.js rather than in
// several small ones (see web/tools/bundle.js).
export {drawPage} from '../workspace/pages.js';
export {isReportRoute, renderReport} from '../reports/page.js';
export {renderHistory} from '../workspace/history.js';
