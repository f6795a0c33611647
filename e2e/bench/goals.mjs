// How every benchmark states a goal: the figure's min/median/max beside the
// goal, with PASS when the median meets it and MISS when it does not. Goals
// against a floor or reference are ratios of the same run, as this machine is
// shared and its load moves between runs. Lines start with "goal" so that
// scripts/bench can repeat them all at the end.

/** Min, median and max of a list of numbers. */
export function spread(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return { min: s[0], median: s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2, max: s[s.length - 1] };
}

/** "min a / median b / max c" with the given digits and unit. */
export function figures(xs, digits = 1, unit = "") {
  const s = spread(xs);
  return `min ${s.min.toFixed(digits)} / median ${s.median.toFixed(digits)} / max ${s.max.toFixed(digits)}${unit}`;
}

/**
 * One goal line: `label` over the values `xs` against `most` (the median must be at or below it).
 * `against` names what a ratio is taken of ("" for absolute figures).
 */
export function goalLine(label, xs, most, { digits = 2, unit = "", against = "" } = {}) {
  if (!xs.length || xs.some((x) => !Number.isFinite(x)))
    return `goal  ${label}: not measured (goal ≤ ${most}${unit})  MISS`;
  const verdict = spread(xs).median <= most ? "PASS" : "MISS";
  const of = against ? ` (${against}, same run)` : "";
  return `goal  ${label}${of}: ${figures(xs, digits, unit)}; goal ≤ ${most}${unit}  ${verdict}`;
}
