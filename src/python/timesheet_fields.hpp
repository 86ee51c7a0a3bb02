#pragma once

// The getters that Timesheet and SubmittableTimesheet share: both records
// carry the same leading fields, so one template serves both classes.

#include "python/convert.hpp"
#include "python/session.hpp"
#include "python/text_collections.hpp"
#include "python/timesheet.hpp"

namespace drev::py::timesheet_fields {

template <class T>
Ref actor(PyObject* self) { return str_dict(value_of<T>(self).actor); }
template <class T>
Ref date(PyObject* self) { return from_date(value_of<T>(self).date); }
template <class T>
Ref compiled(PyObject* self) { return from_zoned(value_of<T>(self).compiled); }
template <class T>
Ref timezone(PyObject* self) { return from_zone(value_of<T>(self).timezone); }
template <class T>
Ref timeline(PyObject* self) { return session_list(value_of<T>(self).timeline); }
template <class T>
Ref signatures(PyObject* self) { return signature_dict(value_of<T>(self).signatures); }

// The property rows for the shared fields, in this order, without the end row.
#define DREV_TIMESHEET_FIELD_PROPERTIES(T)                                              \
  property<timesheet_fields::actor<T>>("actor"),                                        \
      property<timesheet_fields::date<T>>("date"),                                      \
      property<timesheet_fields::compiled<T>>("compiled"),                              \
      property<timesheet_fields::timezone<T>>("timezone"),                              \
      property<timesheet_fields::timeline<T>>("timeline"),                              \
      property<timesheet_fields::signatures<T>>("signatures")

}  // namespace drev::py::timesheet_fields
