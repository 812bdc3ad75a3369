#pragma once
/// \file
/// The shared types of tessera: timestamps and durations, the table, errors,
/// the JSON value, the number and text helpers every module uses, the
/// per-user directories and the process-wide thread cap.

#include "tessera/core/column.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/files.hpp"
#include "tessera/core/json.hpp"
#include "tessera/core/memory.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/core/parallel.hpp"
#include "tessera/core/platform_dirs.hpp"
#include "tessera/core/table.hpp"
#include "tessera/core/text.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/core/timestamp.hpp"
