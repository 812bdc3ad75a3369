#pragma once
/// \file
/// Former name of the RODA module's header, kept so that existing programs
/// build unchanged; include "tessera/export.hpp" instead.

#include "tessera/export.hpp"
