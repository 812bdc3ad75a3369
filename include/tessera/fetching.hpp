#pragma once
/// \file
/// Data access: the vocabulary of observations (database kinds, sample rates,
/// disciplines), the connection from `default.conf`, the query builder and
/// the metadata look-ups with their cache fallback, the fetchers of
/// observations and event logs with their RODA export, and the ready-made
/// loaders.

#include "tessera/fetching/catalogues.hpp"
#include "tessera/fetching/connector.hpp"
#include "tessera/fetching/data_fetcher.hpp"
#include "tessera/fetching/ini_config.hpp"
#include "tessera/fetching/legacy_loaders.hpp"
#include "tessera/fetching/metadata.hpp"
#include "tessera/fetching/query_builder.hpp"
