#pragma once
/// \file
/// The figure engine: figures of axes with lines, markers, stems, bars, text
/// and legends, tick locators and formatters, a process-wide style table,
/// and rendering through Cairo and Pango to PNG, PDF, SVG and PS/EPS.
///
/// Lengths are in points (1/72 inch) unless said otherwise; figure sizes in
/// inches; date axes in days since 1970-01-01 (`date2num`).

#include "tessera/figure/artists.hpp"
#include "tessera/figure/axes.hpp"
#include "tessera/figure/color.hpp"
#include "tessera/figure/defaults.hpp"
#include "tessera/figure/figure.hpp"
#include "tessera/figure/options.hpp"
#include "tessera/figure/style.hpp"
#include "tessera/figure/ticker.hpp"
