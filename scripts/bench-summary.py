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
            rows.append((b["name"], b.get("real_time", 0.0), b.get("time_unit", ""), extras))
    width = max((len(r[0]) for r in rows), default=10)
    for name, t, unit, extras in rows:
        cols = "  ".join(f"{k}={v:.3g}" for k, v in sorted(extras.items()))
        print(f"{name:<{width}}  {t:12.3f} {unit:<3}  {cols}")


if __name__ == "__main__":
    main(sys.argv[1:])
