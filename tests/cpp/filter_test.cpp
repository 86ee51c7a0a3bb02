/*
 * Checks Filter::parse and matches against sessions that differ only in title and role. '=' and
 * '!=' compare exactly, '~' tests containment after lower-casing, and a comparison fails when its
 * field is absent.
 */
#include <doctest/doctest.h>
#include <unicode/locid.h>

#include "core/base/time_parse.hpp"
#include "core/query/filter.hpp"

using namespace drev;

namespace {

// Every session starts at the same fixed time, so only title and role vary between them.
Session titled(OptionalText title, OptionalText role = {}) {
  return Session::make(std::move(title), std::move(role), {}, {}, {}, {},
                       *parse_rfc3339("2025-06-01T09:00:00Z"), {}, {});
}

bool matches(const char* filter, const Session& s) { return Filter::parse(filter)->matches(s); }

}  // namespace

TEST_CASE("filters match present fields only") {
  const Session planning = titled("Sprint planning", "engineer");
  const Session untitled = titled({}, {});
  CHECK(matches("title~PLAN", planning));
  CHECK(matches("title~", planning));
  CHECK_FALSE(matches("title~", untitled));
  CHECK(matches("role=engineer", planning));
  CHECK_FALSE(matches("role=Engineer", planning));
  CHECK(matches("role!=Engineer", planning));
  // An absent role fails even '!=', while an empty role is present and equals the empty value.
  CHECK_FALSE(matches("role!=engineer", untitled));
  CHECK(matches("role=", titled("x", "")));
  CHECK_FALSE(matches("role=", planning));
}

TEST_CASE("contains lower-cases the whole of Unicode") {
  CHECK(matches("title~ÉCOLE", titled("École d'été")));
  CHECK(matches("title~ΑΘΉΝΑ", titled("Ταξίδι στην Αθήνα")));
  CHECK_FALSE(matches("title~straße", titled("STRASSE")));  // lower-casing, not case folding
  CHECK(matches("title~İ", titled("i̇stanbul")));
}

TEST_CASE("contains lower-cases alike under every default locale") {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale previous = icu::Locale::getDefault();
  icu::Locale::setDefault(icu::Locale("tr"), status);
  REQUIRE(U_SUCCESS(status));
  // Turkish rules would lower I to a dotless ı.
  const bool matched = matches("title~işik", titled("IŞIK"));
  // The result was kept in a variable so the previous default locale is restored before the check
  // runs.
  icu::Locale::setDefault(previous, status);
  CHECK(matched);
}
