#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Tavrimo developers
"""Turns layout_bench's JSON output into a table: median throughput of each
path, its multiple of the row-scan reference, and its fraction of memcpy, all
from the same run.

    ./build/release/bench/layout_bench --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=json > bench.json
    python3 bench/summarize_layout.py bench.json
"""
import json
import re
import sys

ENC = {"0": "Windows-1251", "1": "UTF-8", "2": "UTF-16"}
TEXT = {"0": "Latin", "1": "Cyrillic", "2": "mixed"}
DIR = {"0": "to Cyrillic", "1": "to Latin"}


def main(path):
    runs = json.load(open(path))["benchmarks"]
    median = {r["run_name"]: r["bytes_per_second"] / 2**20
              for r in runs if r.get("aggregate_name") == "median"}
    size_name = {"65536": "64 KiB", "16777216": "16 MiB"}
    print("| path | direction | text | size | MiB/s | x row scan | of memcpy |")
    print("|---|---|---|---|---|---|---|")
    for name, mibs in median.items():
        m = re.match(r"BM_ConvertLayout/enc:(\d)/text:(\d)/bytes:(\d+)/dir:(\d)", name)
        if not m:
            continue
        enc, text, size, direction = m.groups()
        scan = median[f"BM_RowScanReference/{size}"]
        copy = median[f"BM_Memcpy/{size}"]
        print(f"| {ENC[enc]} | {DIR[direction]} | {TEXT[text]} | {size_name[size]} "
              f"| {mibs:,.0f} | {mibs / scan:.1f} | {mibs / copy:.3f} |")
    for size in ("65536", "16777216"):
        print(f"\nreferences at {size_name[size]}: memcpy {median[f'BM_Memcpy/{size}']:,.0f} MiB/s, "
              f"row scan {median[f'BM_RowScanReference/{size}']:,.0f} MiB/s")


if __name__ == "__main__":
    main(sys.argv[1])
