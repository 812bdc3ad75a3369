#pragma once
// Owning handles of Cairo, Pango, GLib and fontconfig objects: each object
// is released once, by its handle, whichever way the code leaves its scope.

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <memory>

namespace tessera::figure::detail {

/// Calls `Release` on the pointer it is given (no call for null).
template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* p) const noexcept {
    Release(p);
  }
};

/// A `T*` owned by a handle that calls `Release` on it.
template <class T, auto Release>
using Handle = std::unique_ptr<T, Releaser<Release>>;

using SurfaceHandle = Handle<cairo_surface_t, cairo_surface_destroy>;
using ContextHandle = Handle<cairo_t, cairo_destroy>;
using PatternHandle = Handle<cairo_pattern_t, cairo_pattern_destroy>;
using FontOptionsHandle = Handle<cairo_font_options_t, cairo_font_options_destroy>;
using LayoutHandle = Handle<PangoLayout, g_object_unref>;
using LayoutIterHandle = Handle<PangoLayoutIter, pango_layout_iter_free>;
using FontDescriptionHandle = Handle<PangoFontDescription, pango_font_description_free>;
using FontsetHandle = Handle<PangoFontset, g_object_unref>;
using FontHandle = Handle<PangoFont, g_object_unref>;
using GStringHandle = Handle<gchar, g_free>;
using FcConfigHandle = Handle<FcConfig, FcConfigDestroy>;

}  // namespace tessera::figure::detail
