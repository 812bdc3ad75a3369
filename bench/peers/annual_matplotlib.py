"""The annual comparison chart drawn the way an analyst would with pandas and matplotlib.

Reads the series the tessera benchmark wrote (float32, 87,600 hours from
2014-01-01), puts it on an hourly DatetimeIndex and draws the same chart with
the same options and the same steps: normalized dates in 2024, per year a
scatter and a centred rolling mean in viridis colours, the fill under the last
year, the title, labels, stamp, reference line, month ticks, legend, grid and
tight layout, saved under ./figures/ as a 300-dpi PNG with a tight bounding box
(Agg). Run in the folder that holds `figures`. Prints the best of three runs
as seconds=<s>.
"""
import calendar
import os
import sys
import time
from datetime import datetime

import matplotlib

matplotlib.use("Agg")
import matplotlib.dates as mdates  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

from plot_matplotlib import style  # noqa: E402  (the figure style of the plot peer)

SAMPLES = 87_600
SERIF = {"family": "serif", "color": "black", "weight": "normal", "size": 11}
LABEL = {"family": "serif", "weight": "normal", "size": 11}
LEGEND = {"family": "serif", "size": 9}


def normalized_dates(df, reference_year=2024):
    index = df.index
    day = index.day
    if not calendar.isleap(reference_year):
        day = np.where((index.month == 2) & (index.day == 29), 28, day)
    parts = pd.DataFrame({"year": reference_year, "month": index.month, "day": day})
    df["datetime_norm"] = pd.to_datetime(parts).values
    return df


def annual_chart(df, output_file, y_label, station_name, direction, rolling_window,
                 dpi=300, figsize=(12, 8)):
    os.makedirs("figures", exist_ok=True)
    if "datetime_norm" not in df.columns:
        df = normalized_dates(df)
    years = sorted(df.index.year.unique())
    fig, ax = plt.subplots(figsize=figsize)
    colors = plt.cm.viridis(np.linspace(0, 1, len(years), endpoint=False))
    stats = {}
    for i, year in enumerate(years):
        rows = df[df.index.year == year]
        values = rows["OBSVALUE"]
        stats[year] = {"mean": values.mean(), "min": values.min(), "max": values.max()}
        color = colors[i % len(colors)]
        ax.scatter(rows["datetime_norm"], values, s=10, color=color, alpha=0.3)
        smooth = values.rolling(window=rolling_window, center=True).mean()
        ax.plot(rows["datetime_norm"], smooth, color=color, linewidth=2.0, alpha=0.9,
                label=f"{year} (Mean: {stats[year]['mean']:.2f})")
        if i == len(years) - 1:
            ax.fill_between(rows["datetime_norm"], smooth, smooth.min(), color=color, alpha=0.1)
    title = f"{station_name}{direction}同年对比" if station_name or direction else "同年对比曲线"
    ax.set_title(title, fontdict=SERIF, pad=15)
    ax.set_xlabel("日期 (月-日)", fontdict=LABEL, labelpad=10)
    ax.set_ylabel(y_label, fontdict=LABEL, labelpad=10)
    fig.text(0.99, 0.01, f"Generated: {datetime.now():%Y-%m-%d %H:%M}", ha="right", fontsize=8,
             style="italic", alpha=0.5)
    ax.axhline(np.mean([s["mean"] for s in stats.values()]), color="red", linestyle="--", alpha=0.6,
               linewidth=1)
    ax.xaxis.set_major_locator(mdates.MonthLocator())
    ax.xaxis.set_major_formatter(mdates.DateFormatter("%m-%d"))
    plt.setp(ax.get_xticklabels(), rotation=45, ha="right")
    ax.legend(title="年份 (年平均值)", loc="upper left", prop=LEGEND, framealpha=0.8)
    ax.grid(True, linestyle="--", alpha=0.3)
    fig.tight_layout()
    path = output_file if output_file.startswith("./figures/") else "./figures/" + output_file
    fig.savefig(path, dpi=dpi, bbox_inches="tight")
    return fig


def main(path, output, repeats=3):
    style()
    raw = np.fromfile(path, dtype="<f4")
    index = pd.date_range("2014-01-01 00:00:00", periods=SAMPLES, freq="H", name="STARTDATE")
    series = pd.DataFrame({"OBSVALUE": raw}, index=index)
    best = None
    for _ in range(repeats):
        df = series.copy()
        start = time.perf_counter()
        fig = annual_chart(df, output, y_label="水位/m", station_name="泰安", direction="井水位",
                           rolling_window=24)
        plt.close(fig)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"seconds={best:.3f}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
