#pragma once
/// \file
/// Ready-made fetches kept from the earlier interface: the latest days of one
/// method, the geoelectric resistivity since 2009 and the water level of the
/// 郯城 well since 2009, each with its fixed corrections. "Today" is the
/// current local date when the function runs. (`timeseries_info` and
/// `refresh_metadata_cache`, the other two functions of that interface, are in
/// `tessera/fetching/metadata.hpp`.)

#include <optional>
#include <string_view>

#include "tessera/core/table.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/db.hpp"
#include "tessera/visibility/fetching.hpp"

namespace tessera::fetching {

/// 加载每日Oracle数据: `fetching_data(conn, today - period days, today, item,
/// "全部", datatype, is_preprocessed, gzip_flag)` for all items and points,
/// split into samples. As in the earlier interface `item` is the method name
/// and `is_preprocessed` the store's name ("预处理库", ...); any other text
/// ends in ERROR "未选择数据库类型!" and nullopt. `period` is in days and may
/// be fractional (the start is the day of now minus that span). Uses threads
/// as `fetching_data` does.
/// \throws as `fetching_data`.
TESSERA_FETCHING_API std::optional<Table> load_Oracle_data_daily(const std::optional<db::Connection>& conn,
                                                                 double period, std::string_view is_preprocessed,
                                                                 std::string_view item, std::string_view datatype,
                                                                 bool gzip_flag = false);

/// 加载年度电阻率数据: the preprocessed hourly samples of "直流单装置地电阻率"
/// at all stations from `date_0` to today, with the known dropouts of 泰安
/// removed: a value below 8 of station "370082", item "3211" or "3212",
/// becomes missing. Uses threads as `fetching_data` does.
/// \throws as `fetching_data`; KeyError when the fetch found nothing to
/// correct (no matching table or method).
TESSERA_FETCHING_API Table load_Oracle_data_resistivity_year(const std::optional<db::Connection>& conn,
                                                             DateLike date_0 = "20090101");

/// 加载年度水位数据: the preprocessed daily means of "水位" at the stations
/// matching "郯城" from 2009-01-01 to today, with "37005H" written "37005h"
/// in every text, `OBSVALUE` as float32, and one row per calendar day from
/// the first to the last sample (unnamed index); missing values in every
/// column are filled from the next later value of their column (the last ones
/// stay missing). Uses threads as `fetching_data` does.
/// \throws as `fetching_data`; KeyError when the fetch found nothing to
/// correct; ValueError when the fetched days repeat a timestamp.
TESSERA_FETCHING_API Table load_Oracle_data_water_year(const std::optional<db::Connection>& conn);

}  // namespace tessera::fetching
