#pragma once
/// \file
/// Export macros of the tessera shared libraries: one per module. While a
/// module's own library is compiled, CMake defines TESSERA_<MODULE>_BUILDING
/// and its macro exports; elsewhere it imports.

#if defined(_WIN32) || defined(__CYGWIN__)
#define TESSERA_DETAIL_EXPORT __declspec(dllexport)
#define TESSERA_DETAIL_IMPORT __declspec(dllimport)
#else
#define TESSERA_DETAIL_EXPORT __attribute__((visibility("default")))
#define TESSERA_DETAIL_IMPORT __attribute__((visibility("default")))
#endif

#ifdef TESSERA_CORE_BUILDING
#define TESSERA_CORE_API TESSERA_DETAIL_EXPORT
#else
#define TESSERA_CORE_API TESSERA_DETAIL_IMPORT
#endif

#ifdef TESSERA_JOURNALKIT_BUILDING
#define TESSERA_JOURNALKIT_API TESSERA_DETAIL_EXPORT
#else
#define TESSERA_JOURNALKIT_API TESSERA_DETAIL_IMPORT
#endif

#ifdef TESSERA_CLEANING_BUILDING
#define TESSERA_CLEANING_API TESSERA_DETAIL_EXPORT
#else
#define TESSERA_CLEANING_API TESSERA_DETAIL_IMPORT
#endif

#ifdef TESSERA_FETCHING_BUILDING
#define TESSERA_FETCHING_API TESSERA_DETAIL_EXPORT
#else
#define TESSERA_FETCHING_API TESSERA_DETAIL_IMPORT
#endif
