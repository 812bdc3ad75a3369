"""The rolling-MAD outlier filter done the way an analyst would in pandas.

Reads the series the tessera benchmark writes (one value a line, "nan" for a
missing sample). The rolling apply of a Python function is slow (tens of
thousands of samples a second), so the filter is timed on the first SLICE
samples, which costs the same per sample as the whole year. Times are CPU
time (process_time), as the tessera benchmark measures them. With a second
argument, the file of the tessera filter's output for the whole series, the
filtered slice is compared with it (leaving out the last two windows of the
slice, whose carried values differ from those of the whole series).

Prints key=value pairs: samples, seconds, samples_per_second[, compared, mismatches].
"""
import sys
import time

import numpy as np
import pandas as pd

SLICE = 30_000


def fast_mad(x):
    med = np.median(x)
    return 1.4826 * np.median(np.abs(x - med))


def filter_with_fast_mad(series, window_size=15, threshold_factor=5.0):
    rolling_median = series.rolling(window=window_size, center=True).median()
    rolling_median = rolling_median.ffill().bfill()
    deviation = (series - rolling_median).abs()
    rolling_mad = deviation.rolling(window=window_size, center=True).apply(fast_mad, raw=True)
    rolling_mad = rolling_mad.ffill().bfill()
    threshold = threshold_factor * rolling_mad
    outliers = deviation > threshold
    filtered = series.copy()
    filtered[outliers] = rolling_median[outliers]
    return filtered


def read_series(path):
    return pd.read_csv(path, header=None, names=["OBSVALUE"], na_values=["nan"],
                       float_precision="round_trip")["OBSVALUE"].astype("float64")


def main(path, ours_path=None, repeats=3):
    series = read_series(path).iloc[:SLICE].copy()
    best = None
    out = None
    for _ in range(repeats):
        t0 = time.process_time()
        out = filter_with_fast_mad(series)
        elapsed = time.process_time() - t0
        best = elapsed if best is None else min(best, elapsed)
    line = f"samples={len(series)} seconds={best:.6f} samples_per_second={len(series) / best:.0f}"
    if ours_path:
        n = len(series) - 2 * 15
        ours = read_series(ours_path).to_numpy()[:n]
        theirs = out.to_numpy()[:n]
        same = (ours == theirs) | (np.isnan(ours) & np.isnan(theirs))
        line += f" compared={n} mismatches={int((~same).sum())}"
    print(line)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
