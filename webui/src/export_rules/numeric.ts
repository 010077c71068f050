// Number helpers that behave as the export's own arithmetic does.

export const U64_MAX = 18446744073709551615;
export const TWO_POW_64 = 18446744073709551616;

// max and min that ignore a NaN operand.
export function fmax(a: number, b: number): number {
  if (Number.isNaN(a)) return b;
  if (Number.isNaN(b)) return a;
  return Math.max(a, b);
}

export function fmin(a: number, b: number): number {
  if (Number.isNaN(a)) return b;
  if (Number.isNaN(b)) return a;
  return Math.min(a, b);
}

export function clamp(x: number, lo: number, hi: number): number {
  return Math.min(Math.max(x, lo), hi);
}

// trunc(x) as an unsigned 64-bit count, saturating; NaN and negatives give 0.
export function saturatingU64(x: number): number {
  if (!(x > 0)) return 0;
  if (x >= U64_MAX) return U64_MAX;
  return Math.trunc(x);
}

// Two's-complement wrapping into 0..2^64.
export function wrapU64(x: number): number {
  const r = x % TWO_POW_64;
  return r < 0 ? r + TWO_POW_64 : r;
}

// Index of the first item for which before(item) is false (items ordered so that before holds for a prefix).
export function partitionPoint<T>(items: readonly T[], before: (item: T) => boolean): number {
  let lo = 0;
  let hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (before(items[mid])) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export const f32 = Math.fround;
