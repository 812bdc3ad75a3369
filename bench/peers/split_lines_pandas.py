"""split_lines done the way an analyst would in pandas.

Reads the same tab-separated line rows as the tessera benchmark, then: strip,
split on blanks, explode, join back by row label, add the sample offsets as
minutes, sort by time, to_numeric, float32. Prints throughput and peak memory
(the kernel's peak RSS, reset just before the split) as key=value pairs.
"""
import sys
import time

import pandas as pd


def status_bytes(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
    return 0


def split_lines(df):
    tokens = df["OBSVALUE"].str.strip().str.split(" ").explode().to_frame("OBSVALUE")
    tokens["timespan"] = tokens.groupby(level=0).cumcount()
    out = df.drop(columns="OBSVALUE").join(tokens, how="left")
    out["STARTDATE"] = out["STARTDATE"] + pd.to_timedelta(out["timespan"], unit="min")
    out = out.sort_values("STARTDATE").set_index("STARTDATE")
    out["OBSVALUE"] = pd.to_numeric(out["OBSVALUE"], errors="coerce").astype("float32")
    return out.drop(columns="timespan")


def main(path, repeats=3):
    df = pd.read_csv(path, sep="\t", dtype=str, keep_default_na=False)
    df["STARTDATE"] = pd.to_datetime(df["STARTDATE"])
    before = status_bytes("VmRSS:")
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    best = None
    samples = 0
    for _ in range(repeats):
        t0 = time.perf_counter()
        out = split_lines(df)
        elapsed = time.perf_counter() - t0
        samples = len(out)
        best = elapsed if best is None else min(best, elapsed)
        del out
    peak = status_bytes("VmHWM:")
    print(f"samples={samples} seconds={best:.6f} samples_per_second={samples / best:.0f} "
          f"peak_bytes={peak} before_bytes={before}")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
