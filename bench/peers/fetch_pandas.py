"""A month of minute data fetched the way an analyst would with sqlite3 and pandas.

Runs the SQL that tessera's fetch runs (taken from bench_fetch's --check file)
on the same demo database: connect, attach the file as DOZOZO, give SQLite the
TO_DATE the statement uses, read_sql, dates from Julian days, gunzip each
value, "NULLALL" to a day of "NULL", split into samples (str.split + explode),
timestamps start + k minutes, float32 values, index by time and sort, in wall
time (perf_counter) as the tessera benchmark measures it (tessera unpacks on
several threads, so its CPU time would hide work). Then compares, per
series, samples, missing samples, the sum of the present values and the first
and last time with the check file.

Usage: fetch_pandas.py DATABASE CHECK_FILE [REPEATS]
Prints key=value pairs: samples, seconds, samples_per_second, compared, mismatches.
"""
import datetime
import json
import math
import sqlite3
import sys
import time
import zlib

import pandas as pd

SAMPLES_PER_DAY = 1440  # minute data
NULL_DAY = " ".join(["NULL"] * SAMPLES_PER_DAY)
UNIX_EPOCH_JULIAN_DAY = 2440587.5
KEYS = ["STATIONID", "POINTID", "ITEMID"]


def to_date(text, fmt):
    # The stand-in keeps dates as Julian day numbers; the fetch's SQL only uses 'yyyymmdd'.
    if text is None:
        return None
    day = datetime.datetime.strptime(text, "%Y%m%d")
    return (day - datetime.datetime(1970, 1, 1)).total_seconds() / 86400 + UNIX_EPOCH_JULIAN_DAY


def gunzip(blob):
    return "" if blob is None else zlib.decompress(blob, 16 + zlib.MAX_WBITS).decode("utf-8")


def fetch(db_path, sql):
    conn = sqlite3.connect(":memory:")
    try:
        conn.execute("ATTACH DATABASE ? AS DOZOZO", (db_path,))
        conn.create_function("TO_DATE", 2, to_date, deterministic=True)
        df = pd.read_sql(sql, conn)
    finally:
        conn.close()
    df.columns = df.columns.str.upper()
    df[KEYS] = df[KEYS].astype(str)
    df["STARTDATE"] = pd.to_datetime(df["STARTDATE"], unit="D", origin="julian").dt.round("ms")
    df["OBSVALUE"] = df["OBSVALUE"].apply(gunzip).str.replace("NULLALL", NULL_DAY, regex=False)

    tokens = df["OBSVALUE"].str.strip().str.split(" ").explode().to_frame("OBSVALUE")
    tokens["timespan"] = tokens.groupby(level=0).cumcount()
    out = df.drop(columns="OBSVALUE").join(tokens, how="left")
    out["STARTDATE"] = out["STARTDATE"] + pd.to_timedelta(out["timespan"], unit="min")
    out["OBSVALUE"] = pd.to_numeric(out["OBSVALUE"], errors="coerce").astype("float32")
    return out.drop(columns="timespan").set_index("STARTDATE").sort_index(kind="stable")


def summary(out):
    df = out.reset_index()
    df["value"] = df["OBSVALUE"].astype("float64")
    table = df.groupby(KEYS).agg(samples=("value", "size"), present=("value", "count"), sum=("value", "sum"),
                                 first=("STARTDATE", "min"), last=("STARTDATE", "max"))
    table["missing"] = table["samples"] - table["present"]
    return dict(zip(table.index, table.to_dict("records")))


def mismatching(ours, theirs):
    bad = 0
    for key in set(ours) | set(theirs):
        a, b = ours.get(key), theirs.get(key)
        if a is None or b is None:
            bad += 1
            continue
        same = (a["samples"] == b["samples"] and a["missing"] == b["missing"]
                and math.isclose(a["sum"], b["sum"], rel_tol=1e-9, abs_tol=1e-6)
                and a["first"] == b["first"].strftime("%Y-%m-%d %H:%M:%S")
                and a["last"] == b["last"].strftime("%Y-%m-%d %H:%M:%S"))
        bad += not same
    return bad


def main(db_path, check_path, repeats=3):
    with open(check_path, encoding="utf-8") as f:
        check = json.load(f)
    best = None
    out = None
    for _ in range(repeats):
        t0 = time.perf_counter()
        out = fetch(db_path, check["sql"])
        elapsed = time.perf_counter() - t0
        best = elapsed if best is None else min(best, elapsed)
    ours = {tuple(s[k] for k in KEYS): s for s in check["series"]}
    theirs = summary(out)
    print(f"samples={len(out)} seconds={best:.6f} samples_per_second={len(out) / best:.0f} "
          f"compared={len(set(ours) | set(theirs))} mismatches={mismatching(ours, theirs)}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 3)
