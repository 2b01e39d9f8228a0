// Sums and comparisons of money on a page, made as the server makes them. A sum is
// compensated (the rounding that plain addition of doubles leaves is kept aside and added
// back), so that a column of cents adds up to what a person adds by hand, whatever the order
// of the rows: 7.67 + 33.34 + 8.99 is 50, not 50.00000000000001. Money is compared in the
// minor unit of its currency (cents unless told otherwise), so that a figure shown as 0,00
// is neither over nor under.

// A running sum of amounts; what is not a finite number counts as nothing.
export class MoneySum {
  #sum = 0;
  #lost = 0;

  add(value) {
    const number = Number(value);
    if (!Number.isFinite(number)) return this;
    const next = this.#sum + number;
    this.#lost += Math.abs(this.#sum) >= Math.abs(number) ? this.#sum - next + number : number - next + this.#sum;
    this.#sum = next;
    return this;
  }

  get value() {
    return this.#sum + this.#lost;
  }
}

// The compensated sum of `values`.
export function sumMoney(values) {
  const sum = new MoneySum();
  for (const value of values) sum.add(value);
  return sum.value;
}

// `amount` counted in the minor unit of a currency with `digits` decimals.
export function minorUnits(amount, digits = 2) {
  return Math.round(Number(amount) * 10 ** digits);
}

// −1, 0 or 1 as `a` is less than, as much as or more than `b`, to the minor unit.
export function compareMoney(a, b, digits = 2) {
  return Math.sign(minorUnits(a, digits) - minorUnits(b, digits));
}
