// The TOML parser as the settings text uses it, compiled from its headers so
// that its limits can be set. Settings nest one array deep and the parser
// recurses on each level of nested values (arrays and inline tables, counted
// from a key's value) with large frames, so its limit is set low: to
// kMaxNesting, the limit of every reader here, and one more for the value
// inside the deepest array or table, which the parser counts too. A parser
// that holds a limit on a dotted key's parts of its own (toml++ 3.4 on) has
// it set to what the dot bound lets through, so that the bound is its second
// line of defence there, not the only one. Its internal checks stay off, as
// in its packaged library: some fail on bad text that it then refuses
// properly (a table header cut by a line end), and with NDEBUG it would take
// them as assumptions for the optimiser instead.
#pragma once

#include "settings/settings_value.hpp"
#include "settings/toml_bound.hpp"

#define TOML_HEADER_ONLY 1
#define TOML_MAX_NESTED_VALUES (::vz::settings::kMaxNesting + 1)
#define TOML_ASSERT(expr) static_assert(true)
#ifdef NDEBUG
#define VZ_NDEBUG_AROUND_TOML
#undef NDEBUG
#endif
// The parser's settings are read by its first header, which defines each
// one that is not yet defined: read it first, to see whether it knows the
// dotted-key limit.
#if __has_include(<toml++/impl/preprocessor.hpp>)
#include <toml++/impl/preprocessor.hpp>
#elif __has_include(<toml++/impl/preprocessor.h>)
#include <toml++/impl/preprocessor.h>
#endif
#ifdef TOML_MAX_DOTTED_KEYS_DEPTH
#undef TOML_MAX_DOTTED_KEYS_DEPTH
#define TOML_MAX_DOTTED_KEYS_DEPTH (::vz::settings::kMaxKeyDotsOnALine + 1)
#endif
#include <toml++/toml.h>
#ifdef VZ_NDEBUG_AROUND_TOML
#define NDEBUG
#undef VZ_NDEBUG_AROUND_TOML
#endif
