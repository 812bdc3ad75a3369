#pragma once
/// \file
/// Data access: the vocabulary of observations (database kinds, sample rates,
/// disciplines), the connection from `default.conf`, the query builder and
/// the metadata look-ups with their cache fallback. The fetchers join here.

#include "tessera/fetching/catalogues.hpp"
#include "tessera/fetching/connector.hpp"
#include "tessera/fetching/ini_config.hpp"
#include "tessera/fetching/metadata.hpp"
#include "tessera/fetching/query_builder.hpp"
