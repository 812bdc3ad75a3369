"""Resampling of an observation table done the way an analyst would in pandas.

Builds the same 100 series of a month of minute data as the tessera benchmark
(integer formulas, so both sides hold the same float32 values; rows
interleaved in time order), then times: copy, to_datetime, set_index, groupby
the three keys, resample each series into daily means, stack, reset_index and
a stable sort by key, in CPU time (process_time) as the tessera benchmark
measures it. With an argument, the file of tessera's means ("freq station
point item start value" lines), the results are compared: the daily means of
that input, and the 7-minute and 30-second means of a second input whose
series start off midnight (see make_offset_input), where a wrong bin origin
shows.

Prints key=value pairs: samples, seconds, samples_per_second[, compared, mismatches].
"""
import sys
import time

import numpy as np
import pandas as pd

SERIES = 100
MINUTES = 30 * 1440


CHECKED = [("D", "input"), ("7min", "offset"), ("30s", "offset")]


def observations(times, k, p):
    """Sample k of series p at each time."""
    values = (100.0 + p + ((37 * k + 11 * p) % 1000) * 0.01).astype(np.float32)
    values[(k + p) % 101 == 0] = np.nan
    stations = np.array([str(11001 + 37 * (q // 4)) for q in range(SERIES)])
    points = np.array([str(1 + q % 4) for q in range(SERIES)])
    items = np.array(["4112" if q % 2 else "2311" for q in range(SERIES)])
    return pd.DataFrame({
        "STARTDATE": times,
        "STATIONID": stations[p],
        "POINTID": points[p],
        "ITEMID": items[p],
        "OBSVALUE": values,
    })


def make_input():
    k = np.repeat(np.arange(MINUTES, dtype=np.int64), SERIES)
    p = np.tile(np.arange(SERIES, dtype=np.int64), MINUTES)
    return observations(pd.Timestamp("2024-01-01") + pd.to_timedelta(k, unit="min"), k, p)


def make_offset_input():
    """Series p: minute samples k = 0 .. 1440 - (53 p mod 700) - 1 from
    2024-01-01 00:00 + (97 p mod 1440) min + (p mod 60) s."""
    counts = [1440 - 53 * q % 700 for q in range(SERIES)]
    p = np.repeat(np.arange(SERIES, dtype=np.int64), counts)
    k = np.concatenate([np.arange(c, dtype=np.int64) for c in counts])
    first = pd.to_timedelta(97 * p % 1440, unit="min") + pd.to_timedelta(p % 60, unit="s")
    return observations(pd.Timestamp("2024-01-01") + first + pd.to_timedelta(k, unit="min"), k, p)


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
        inputs = {"input": df, "offset": make_offset_input()}
        blocks = [(out if freq == "D" else resample_timeseries_data(inputs[name], freq)).assign(FREQ=freq)
                  for freq, name in CHECKED]
        theirs = pd.concat(blocks)
        theirs["START"] = theirs["STARTDATE"].dt.strftime("%Y-%m-%dT%H:%M:%S")
        keys = ["FREQ", "STATIONID", "POINTID", "ITEMID", "START"]
        ours = pd.read_csv(ours_path, sep=" ", header=None, dtype=str, names=keys + ["OBSVALUE"])
        # Rows are matched by key and bin start; a row on one side only, or at
        # another position in the output, is a mismatch too.
        ours["POS"] = np.arange(len(ours))
        theirs["POS"] = np.arange(len(theirs))
        both = ours.merge(theirs[keys + ["OBSVALUE", "POS"]], on=keys, how="outer", suffixes=("_ours", "_theirs"),
                          indicator=True)
        ours_values = both["OBSVALUE_ours"].astype(np.float64).to_numpy()
        their_values = both["OBSVALUE_theirs"].astype(np.float32).astype(np.float64).to_numpy()
        close = np.isclose(ours_values, their_values, rtol=1e-6, equal_nan=True)
        placed = (both["_merge"] == "both").to_numpy() & (both["POS_ours"] == both["POS_theirs"]).to_numpy()
        line += f" compared={len(both)} mismatches={int((~(close & placed)).sum())}"
    print(line)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else None)
