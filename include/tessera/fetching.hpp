#pragma once
/// \file
/// Data access: the vocabulary of observations (database kinds, sample rates,
/// disciplines). The database connection, look-ups and fetchers join here.

#include "tessera/fetching/catalogues.hpp"
