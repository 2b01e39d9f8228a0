// Chart.js for the reports: the parts the six charts use, colours from the theme, and the
// common options (money on the value axis, no animation, a legend only where it helps).
import {
  ArcElement,
  BarController,
  BarElement,
  CategoryScale,
  Chart,
  DoughnutController,
  Legend,
  LinearScale,
  LineController,
  LineElement,
  PointElement,
  Tooltip,
} from 'chart.js';
import {formatMoney} from '../core/format.js';

Chart.register(
  ArcElement,
  BarController,
  BarElement,
  CategoryScale,
  DoughnutController,
  Legend,
  LinearScale,
  LineController,
  LineElement,
  PointElement,
  Tooltip,
);

export {Chart};

export function themeColor(name, fallback) {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value || fallback;
}

// The theme's series colours, repeated when there are more series than colours.
export function seriesColors(count) {
  const palette = [];
  for (let i = 1; i <= 8; i += 1) {
    const color = themeColor(`--chart-${i}`, '');
    if (color) palette.push(color);
  }
  if (!palette.length) palette.push(themeColor('--accent', '#1c5bc8'));
  return Array.from({length: count}, (unused, i) => palette[i % palette.length]);
}

// Options shared by the charts with axes; `money` formats a value of the chart's currency.
export function axisOptions({money, xTicks, stacked = false, legend = false, indexAxis = 'x'}) {
  const text = themeColor('--muted', '#555');
  const grid = themeColor('--border', '#ddd');
  const valueAxis = {stacked, ticks: {color: text, callback: (value) => money(value)}, grid: {color: grid}};
  const labelAxis = {
    stacked,
    ticks: {color: text, maxRotation: 0, autoSkip: true, ...(xTicks || {})},
    grid: {color: grid},
  };
  return {
    responsive: true,
    maintainAspectRatio: false,
    animation: false,
    indexAxis,
    plugins: {
      legend: {display: legend, labels: {color: text}},
      tooltip: {
        callbacks: {
          label: (context) =>
            `${context.dataset.label ? `${context.dataset.label}: ` : ''}${money(indexAxis === 'y' ? context.parsed.x : context.parsed.y)}`,
        },
      },
    },
    scales: indexAxis === 'y' ? {x: valueAxis, y: labelAxis} : {x: labelAxis, y: valueAxis},
  };
}

export function moneyIn(currency, locale) {
  return (value) => formatMoney(value, currency, locale);
}
