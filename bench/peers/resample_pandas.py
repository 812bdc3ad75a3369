"""Resampling of an observation table done the way an analyst would in pandas.

Builds the same 100 series of a month of minute data as the tessera benchmark
(integer formulas, so both sides hold the same float32 values; rows
interleaved in time order), then times: copy, to_datetime, set_index, groupby
the three keys, resample each series into daily means, stack, reset_index and
a stable sort by key, in CPU time (process_time) as the tessera benchmark
measures it. With an argument, the file of tessera's daily
means ("station point item day value" lines), the results are compared.

Prints key=value pairs: samples, seconds, samples_per_second[, compared, mismatches].
"""
import sys
import time

import numpy as np
import pandas as pd

SERIES = 100
MINUTES = 30 * 1440


def make_input():
    k = np.repeat(np.arange(MINUTES, dtype=np.int64), SERIES)
    p = np.tile(np.arange(SERIES, dtype=np.int64), MINUTES)
    values = (100.0 + p + ((37 * k + 11 * p) % 1000) * 0.01).astype(np.float32)
    values[(k + p) % 101 == 0] = np.nan
    stations = np.array([str(11001 + 37 * (q // 4)) for q in range(SERIES)])
    points = np.array([str(1 + q % 4) for q in range(SERIES)])
    items = np.array(["4112" if q % 2 else "2311" for q in range(SERIES)])
    return pd.DataFrame({
        "STARTDATE": pd.Timestamp("2024-01-01") + pd.to_timedelta(k, unit="min"),
        "STATIONID": stations[p],
        "POINTID": points[p],
        "ITEMID": items[p],
        "OBSVALUE": values,
    })


def resample_timeseries_data(df, freq, agg_method="mean"):
    for column in ["STARTDATE", "STATIONID", "POINTID", "ITEMID", "OBSVALUE"]:
        if column not in df.columns:
            raise ValueError(f"缺少必要的列: {column}")
    df = df.copy()
    df["STARTDATE"] = pd.to_datetime(df["STARTDATE"])
    df = df.set_index("STARTDATE")
    pieces = []
    for (station, point, item), group in df.groupby(["STATIONID", "POINTID", "ITEMID"]):
        resampled = group["OBSVALUE"].resample(freq).agg(agg_method).to_frame("OBSVALUE")
        resampled["STATIONID"] = station
        resampled["POINTID"] = point
        resampled["ITEMID"] = item
        pieces.append(resampled)
    out = pd.concat(pieces).reset_index()
    return out.sort_values(["STATIONID", "POINTID", "ITEMID"], kind="stable")


def main(ours_path=None, repeats=3):
    df = make_input()
    best = None
    out = None
    for _ in range(repeats):
        t0 = time.process_time()
        out = resample_timeseries_data(df, "D")
        elapsed = time.process_time() - t0
        best = elapsed if best is None else min(best, elapsed)
    line = f"samples={len(df)} seconds={best:.6f} samples_per_second={len(df) / best:.0f}"
    if ours_path:
        ours = pd.read_csv(ours_path, sep=" ", header=None, dtype=str,
                           names=["STATIONID", "POINTID", "ITEMID", "DAY", "OBSVALUE"])
        theirs = out.assign(DAY=out["STARTDATE"].dt.strftime("%Y-%m-%d"))
        same_keys = (ours[["STATIONID", "POINTID", "ITEMID", "DAY"]].to_numpy()
                     == theirs[["STATIONID", "POINTID", "ITEMID", "DAY"]].to_numpy()).all(axis=1) \
            if len(ours) == len(theirs) else np.zeros(len(ours), dtype=bool)
        ours_values = ours["OBSVALUE"].astype(np.float64).to_numpy()
        their_values = theirs["OBSVALUE"].astype(np.float32).astype(np.float64).to_numpy()
        if len(ours_values) == len(their_values):
            close = np.isclose(ours_values, their_values, rtol=1e-6, equal_nan=True)
        else:
            close = np.zeros(len(ours_values), dtype=bool)
        line += f" compared={len(ours)} mismatches={int((~(same_keys & close)).sum())}"
    print(line)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else None)
