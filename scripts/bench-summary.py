"""Prints one table of the benchmark figures and their ratio_vs_* counters from Google Benchmark JSON files."""
import json
import sys


def main(paths):
    rows = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            extras = {k: v for k, v in b.items() if k.startswith("ratio_vs_") or k == "rps" or k.endswith("_ms") or k.endswith("_us") or k.endswith("_MiB")}
            rows.append((b["name"], b.get("real_time", 0.0), b.get("time_unit", ""), extras, target_of(b)))
    width = max((len(r[0]) for r in rows), default=10)
    for name, t, unit, extras, _ in rows:
        cols = "  ".join(f"{k}={v:.3g}" for k, v in sorted(extras.items()))
        print(f"{name:<{width}}  {t:12.3f} {unit:<3}  {cols}")
    targets = [(name, extras, target) for name, _, _, extras, target in rows if target]
    if targets:
        print("\nTargets (ratio of this run against its reference):")
    for name, extras, (counter, bound, at_most) in targets:
        ratio = extras.get(counter)
        if ratio is None:
            print(f"  {name:<{width}}  no {counter}: the entry failed")
            continue
        met = ratio <= bound if at_most else ratio >= bound
        sign = "<=" if at_most else ">="
        print(f"  {name:<{width}}  {counter}={ratio:.2f}  target {sign} {bound:g}: {'met' if met else 'missed'}")


def target_of(b):
    """The entry's target as (ratio counter, bound, whether the ratio must stay at or below it)."""
    ratio = next((k for k in b if k.startswith("ratio_vs_")), None)
    for key, at_most in (("target_at_most", True), ("target_at_least", False)):
        if key in b:
            return (ratio or "ratio", b[key], at_most)
    return None


if __name__ == "__main__":
    main(sys.argv[1:])
