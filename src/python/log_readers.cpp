// drev_core._read_log_file_both: the two readers of a log file side by side,
// for the tests that hold the fast one to the general one.

#include "core/models/log_file_tables.hpp"
#include "python/log.hpp"
#include "python/module_functions.hpp"

namespace drev::py {

namespace {

// (the fast reader's Log or None, the general reader's Log or its message)
Ref read_log_file_both(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"_read_log_file_both", {"text"}};
  const std::string text = text_of(parse_args(params, args, kwargs)[0], "argument 'text'");
  auto fast = log_file::read_fast(text);
  auto general = log_file::read_general(text);
  Ref first = fast ? wrap_log(std::move(*fast)) : none();
  Ref second = general ? wrap_log(std::move(*general)) : str(general.error().message());
  return check(PyTuple_Pack(2, first.get(), second.get()));
}

PyMethodDef read_log_file_both_def =
    method<read_log_file_both>("_read_log_file_both", "_read_log_file_both(text)\n--\n\n");

}  // namespace

void add_log_file_readers(PyObject* module) { add_function(module, &read_log_file_both_def); }

}  // namespace drev::py
