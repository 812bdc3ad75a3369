// Fetches a year of daily water level from the demo database named by
// default.conf in the working directory and writes it as a RODA Parquet file.
//   consumer OUTPUT.parquet
#include <iostream>

#include "tessera/fetching.hpp"
#include "tessera/version.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: consumer OUTPUT.parquet\n";
    return 2;
  }
  using tessera::fetching::DataFetcher;
  const auto conn = tessera::fetching::conn_to_Oracle("demo");
  // The export's station and item records come from the local metadata cache.
  tessera::fetching::refresh_metadata_cache(conn);
  const auto daily = DataFetcher::fetch_data(conn, "2024-01-01", "2024-12-31", "水位", "全部", "日均值", "预处理库");
  if (!daily || daily->empty()) {
    std::cerr << "consumer: nothing fetched\n";
    return 1;
  }
  DataFetcher::export_roda(conn, daily, argv[1], 86400);
  std::cout << "tessera " << tessera::kVersion << ": " << daily->num_rows() << " rows written to " << argv[1] << '\n';
  return 0;
}
