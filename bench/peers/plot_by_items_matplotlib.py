"""Figures by item drawn the way an analyst would with pandas and matplotlib.

The same job as tessera's TSPlotter.plot_by_items with a catalogue, the mean
and the ±2σ lines, step by step: items in order of first appearance, each
item's (station, point) series in order of first appearance, figures of at
most 7 stacked panels sharing x (10 x 1.5 inches per panel); per panel the
series centred on its mid-range, the title "name/point/item/base=x.x", the
unit label, three y ticks (min, 0, max), the mean and mean ± 2σ lines, and
the earthquakes of the catalogue (read in fixed columns once per call) within
the series' time range that lie closer than 300 km (geodesic, WGS-84) with
magnitude 3 or more, on a twin axis with their labels; each figure saved as a
300-dpi PNG with a tight bounding box (Agg) and closed.

Inputs, written by bench_plot_by_items --write-input: month.csv (the fetched
month), stations.csv, items.csv, year_keys.csv (the seven series of the year
figure, whose values are bench_plot's float32 input file). Loading them is not
timed; each job is timed whole, best of three, in wall time.

Usage: plot_by_items_matplotlib.py INPUT_DIR CATALOGUE YEAR_INPUT OUTPUT_DIR
Prints key=value pairs per job (month, year): JOB_seconds, the wall time of
the best run, and JOB_cpu, JOB_saving, JOB_earthquakes, the processor seconds
of that run in all, in savefig and on the earthquakes (processor time shows
the work when other jobs share the machine).
"""
import math
import os
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from geographiclib.geodesic import Geodesic  # noqa: E402

from plot_matplotlib import style  # noqa: E402  (the figure style of the plot peer)

EXCLUDED_ITEMS = ("3128", "3129", "999999")
PER_FIGURE = 7
FIG_HEIGHT = 1.5
STD_MULTIPLIER = 2.0
UNIT_LABELS = {"ms": "$ 10^{-3} $角秒", "10-10": "应变/$ 10^{-10} $", "10-9": "应变/$ 10^{-9} $"}
FONT_TITLE = {"family": "serif", "color": "black", "weight": "normal", "size": 11}
FONT_UNIT = {"family": "serif", "weight": "normal", "size": 11}
FONT_XLABEL = {"family": "serif", "weight": "normal", "size": 11}
QUAKE_COLOR = "red"
YEAR_SAMPLES = 525_600


class Clock:
    """Processor seconds spent in savefig and on the earthquakes during one job."""

    def __init__(self):
        self.saving = 0.0
        self.earthquakes = 0.0


def read_qcat(path):
    colspecs = [(0, 14), (15, 21), (21, 27), (28, 32), (39, None)]
    df = pd.read_fwf(path, colspecs=colspecs, header=None, names=["time", "lat", "lon", "magnitude", "name"],
                     dtype={"time": str, "name": str}, encoding="utf-8")
    for c in ("lat", "lon", "magnitude"):
        df[c] = pd.to_numeric(df[c], errors="coerce")
    df.index = pd.to_datetime(df.pop("time"), format="%Y%m%d%H%M%S", errors="coerce").rename("ind")
    return df[["lon", "lat", "magnitude", "name"]]


def filtered_qcats(df, station, rules=((300, 3.0),)):
    df = df[df.index > pd.Timestamp("1970-01-01")].copy()
    df.index.name = "date"
    geod = Geodesic.WGS84

    def distance(lat, lon):
        try:
            km = geod.Inverse(station[0], station[1], lat, lon)["s12"] / 1000
        except Exception:
            return math.inf
        return km if math.isfinite(km) else math.inf

    df["distance"] = [distance(lat, lon) for lat, lon in zip(df["lat"], df["lon"])]
    df["flag"] = 0
    for limit, minimum in rules:
        df.loc[(df["distance"] < limit) & (df["magnitude"] >= minimum), "flag"] = 1
    df["size"] = ((df["magnitude"] - 3) * 5).clip(lower=5)
    df["text"] = (df["name"] + "Ml" + df["magnitude"].astype(str) + "\n" + df["distance"].round(1).astype(str)
                  + "km")
    return df


def calculate_stats(values, multiplier):
    mean, std = values.mean(), values.std()
    return {"mean": mean, "median": values.median(), "std": std, "min": values.min(), "max": values.max(),
            "lower_limit": mean - multiplier * std, "upper_limit": mean + multiplier * std}


def add_statistics(ax, values):
    stats = calculate_stats(values, STD_MULTIPLIER)
    ax.axhline(stats["mean"], color="r", linestyle="--", alpha=0.7, linewidth=1.0, label="Mean")
    for y, sign in ((stats["upper_limit"], "+"), (stats["lower_limit"], "-")):
        ax.axhline(y, color="gray", linestyle=":", alpha=0.5, linewidth=1.0, label=f"{sign}{STD_MULTIPLIER}σ")


def add_secondary_data(ax, quakes):
    twin = ax.twinx()
    twin.patch.set_visible(False)
    twin.scatter(quakes.index, quakes["distance"], s=quakes["size"], c=QUAKE_COLOR, marker="o", label="地震",
                 alpha=0.7)
    twin.spines["right"].set_visible(True)
    twin.spines["right"].set_color(QUAKE_COLOR)
    twin.tick_params(axis="y", colors=QUAKE_COLOR)
    twin.set_ylabel("震中距(km)", color=QUAKE_COLOR)
    twin.set_ylim(max(quakes["distance"].min() - 50, 0), quakes["distance"].max() + 50)
    for t, km, text in zip(quakes.index, quakes["distance"], quakes["text"]):
        twin.annotate(text, (t, km), xytext=(5, 5), textcoords="offset points", color=QUAKE_COLOR, fontsize=8)


def add_earthquakes(ax, qcat, location, shown):
    first, last = shown.index.min(), shown.index.max()
    within = qcat[(qcat.index >= first) & (qcat.index <= last)]
    if within.empty:
        return
    quakes = filtered_qcats(within, location)
    quakes = quakes[quakes["flag"] == 1]
    if not quakes.empty:
        add_secondary_data(ax, quakes)


def draw_panel(ax, ts_tmp, item_name, unit, station_row, point, qcat, clock):
    shown = ts_tmp.copy()
    values = shown["OBSVALUE"]
    base = (float(values.max()) + float(values.min())) / 2
    shown["OBSVALUE"] = values - base
    if shown.empty or shown["OBSVALUE"].isna().all():
        return
    name, lon, lat = station_row.iloc[1], float(station_row.iloc[2]), float(station_row.iloc[3])
    title = f"{name}/{point}/{item_name}/base={float(np.round(base, 1))}"
    ax.plot(shown.index, shown["OBSVALUE"], label=title)
    ax.set_title(title, fontdict=FONT_TITLE)
    if isinstance(unit, str) and unit:
        ax.set_ylabel(UNIT_LABELS.get(unit, unit), fontdict=FONT_UNIT)
    ax.set_yticks([shown["OBSVALUE"].min(), 0, shown["OBSVALUE"].max()])
    ax.set_xlabel("", fontdict=FONT_XLABEL)
    add_statistics(ax, shown["OBSVALUE"])
    if qcat is not None:
        start = time.process_time()
        try:
            add_earthquakes(ax, qcat, (lat, lon), shown)
        except Exception as e:  # the plotter logs and goes on
            print(f"处理地震数据时出错: {e}", file=sys.stderr)
        clock.earthquakes += time.process_time() - start


def plot_by_items(ts, stations, items, catalogue, prefix, clock):
    item_ids = [i for i in pd.unique(ts["ITEMID"]) if i not in EXCLUDED_ITEMS]
    start = time.process_time()
    qcat = read_qcat(catalogue)
    clock.earthquakes += time.process_time() - start
    groups = ts.groupby(["ITEMID", "STATIONID", "POINTID"], sort=False)
    os.makedirs("figures", exist_ok=True)
    for item in item_ids:
        info = items[items["ITEMID"] == item]
        if info.empty:
            continue
        item_name, unit = info.iloc[0, 1], info.iloc[0, 2]
        pairs = list(ts.loc[ts["ITEMID"] == item, ["STATIONID", "POINTID"]].drop_duplicates().itertuples(index=False))
        for number, first in enumerate(range(0, len(pairs), PER_FIGURE), start=1):
            chunk = pairs[first:first + PER_FIGURE]
            fig, axes = plt.subplots(len(chunk), 1, figsize=(10, FIG_HEIGHT * len(chunk)), sharex=True)
            fig.subplots_adjust(hspace=0.5)
            axes = np.atleast_1d(axes)
            for ax, (station, point) in zip(axes, chunk):
                station_rows = stations[stations["STATIONID"] == station]
                draw_panel(ax, groups.get_group((item, station, point)), item_name, unit, station_rows.iloc[0], point,
                           qcat, clock)
            start = time.process_time()
            fig.savefig(f"./figures/{prefix}{item}_{number}.png", dpi=300, bbox_inches="tight")
            plt.close(fig)
            clock.saving += time.process_time() - start


def best_of(job, repeats=3):
    best = None
    for _ in range(repeats):
        clock = Clock()
        start, cpu = time.perf_counter(), time.process_time()
        job(clock)
        elapsed, cpu = time.perf_counter() - start, time.process_time() - cpu
        if best is None or elapsed < best[0]:
            best = (elapsed, cpu, clock)
    return best


def main(input_dir, catalogue, year_input, output_dir):
    style()
    keys = {"STATIONID": str, "POINTID": str, "ITEMID": str}
    stations = pd.read_csv(os.path.join(input_dir, "stations.csv"), dtype=str)
    items = pd.read_csv(os.path.join(input_dir, "items.csv"), dtype=str)
    month = pd.read_csv(os.path.join(input_dir, "month.csv"), dtype={**keys, "OBSVALUE": "float32"})
    month.index = pd.to_datetime(month.pop("STARTDATE"), format="%Y-%m-%d %H:%M:%S")

    year_keys = pd.read_csv(os.path.join(input_dir, "year_keys.csv"), dtype=str)
    raw = np.fromfile(year_input, dtype="<f4").reshape(len(year_keys), YEAR_SAMPLES)
    minutes = pd.date_range("2023-01-01 00:00:00", periods=YEAR_SAMPLES, freq="min", name="STARTDATE")
    year = pd.DataFrame({c: np.repeat(year_keys[c].to_numpy(), YEAR_SAMPLES) for c in keys},
                        index=pd.DatetimeIndex(np.tile(minutes.to_numpy(), len(year_keys)), name="STARTDATE"))
    year["OBSVALUE"] = raw.reshape(-1)

    catalogue = os.path.abspath(catalogue)
    os.makedirs(output_dir, exist_ok=True)
    os.chdir(output_dir)
    out = []
    for name, ts in (("month", month), ("year", year)):
        seconds, cpu, clock = best_of(lambda c, ts=ts, name=name: plot_by_items(ts, stations, items, catalogue,
                                                                               f"{name}_", c))
        out += [f"{name}_seconds={seconds:.3f}", f"{name}_cpu={cpu:.3f}", f"{name}_saving={clock.saving:.3f}",
                f"{name}_earthquakes={clock.earthquakes:.3f}"]
    print(" ".join(out))


if __name__ == "__main__":
    main(*sys.argv[1:5])
