// The Python face of the change watcher: start_watching, the iterator
// EventStream and the events it yields, DrevEvent.

#include <unistd.h>

#include "core/storage/event_channel.hpp"
#include "core/storage/file_io.hpp"
#include "core/storage/file_system_storage.hpp"
#include "core/storage/home_directory.hpp"
#include "python/classes.hpp"
#include "python/convert.hpp"
#include "python/interpreter_lock.hpp"
#include "python/module_functions.hpp"
#include "python/path_arguments.hpp"

namespace drev::py {

namespace {

// How long a waiting next() goes without looking at pending signals, so that
// Ctrl-C ends a wait promptly.
constexpr std::chrono::milliseconds kSignalCheckInterval{100};

StorageEvent& event_of(PyObject* self) { return value_of<StorageEvent>(self); }

Ref event_type(PyObject* self) { return str(event_type_name(event_of(self).kind)); }
Ref event_path(PyObject* self) { return str(display_path(event_of(self).path)); }

Ref describe_event(PyObject* self) {
  const StorageEvent& event = event_of(self);
  return str(std::string("DrevEvent(type='") + std::string(event_type_name(event.kind)) +
             "', path='" + display_path(event.path) + "')");
}

PyGetSetDef event_properties[] = {
    property<event_type>("event_type"),
    property<event_path>("path"),
    end_of_properties(),
};

// A stream and the process it was made in: in a forked child nothing feeds
// it, as the watcher thread was not copied.
struct Stream {
  EventReceiver receiver;
  pid_t owner = ::getpid();
};

Received wait_for_event(EventReceiver& receiver) {
  return without_interpreter_lock([&] { return receiver.receive(kSignalCheckInterval); });
}

Ref next_event(PyObject* self) {
  auto& [receiver, owner] = value_of<Stream>(self);
  if (owner != ::getpid()) raise(PyExc_RuntimeError, "Event stream was created in another process");
  while (true) {
    Received received = wait_for_event(receiver);
    if (auto* event = std::get_if<StorageEvent>(&received)) {
      return wrap(drev_event_type(), std::move(*event));
    }
    if (std::holds_alternative<EventsLagged>(received)) {
      raise(PyExc_StopIteration, "Event stream lagged (too slow consuming events)");
    }
    if (std::holds_alternative<EventChannelClosed>(received)) {
      raise(PyExc_StopIteration, "Event stream closed");
    }
    check_status(PyErr_CheckSignals());
  }
}

Ref close_stream(PyObject*) { return none(); }

PyMethodDef stream_methods[] = {
    method<close_stream>("close", "close($self)\n--\n\nClose the event stream."),
    end_of_methods(),
};

Ref start_watching(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"start_watching", {"path"}};
  const auto path = to_path(parse_args(params, args, kwargs)[0], "path");
  // Cut short at the NUL, the path would name another directory.
  if (path.native().contains('\0')) raise(PyExc_ValueError, "embedded null byte");
  const auto storage = FileSystemStorage::at_path(expand_home(path));
  // Another thread may hold the watcher while it adds watches of its own.
  auto spawned = without_interpreter_lock([&] { return storage.spawn_event_stream(); });
  const auto handle = unwrap(std::move(spawned), PyExc_RuntimeError);
  if (!handle) raise(PyExc_RuntimeError, "Event streams not supported");
  return wrap(event_stream_type(), Stream{handle->subscribe()});
}

PyMethodDef start_watching_def = method<start_watching>(
    "start_watching",
    "start_watching(path)\n--\n\n"
    "Start watching a drev repository for changes\n\n"
    "Args:\n"
    "    path: Path to the root of the drev repository (e.g. \"~/.drev\")\n\n"
    "Returns:\n"
    "    EventStream: an iterator that yields DrevEvent objects\n\n"
    "Example:\n"
    "    for event in drev_core.start_watching(\"~/.drev\"):\n"
    "        print(event.event_type, event.path)");

}  // namespace

void add_start_watching(PyObject* module) { add_function(module, &start_watching_def); }

PyTypeObject* drev_event_type() {
  static PyTypeObject* type = make_value_type<StorageEvent>(
      "drev_core", "DrevEvent",
      {doc_slot("Python-facing event type."), str_slot<describe_event>(),
       repr_slot<describe_event>(), properties_slot(event_properties)});
  return type;
}

PyTypeObject* event_stream_type() {
  static PyTypeObject* type = make_value_type<Stream>(
      "drev_core", "EventStream",
      {doc_slot("Python-facing event stream iterator.\n\n"
                "Implements the iterator protocol, yielding DrevEvent objects when log or plan "
                "files change in the watched directory."),
       {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
       {Py_tp_iternext, reinterpret_cast<void*>(unary_entry<next_event>)},
       methods_slot(stream_methods)});
  return type;
}

}  // namespace drev::py
