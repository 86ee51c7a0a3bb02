/*
 * Wraps a shared core IdentityManager as drev_core.managers.IdentityManager. When Python
 * constructs an instance, its manager is built over a Python storage object through
 * python_backed_storage. wrap_identity_manager instead shares a manager that already has an owner.
 * Task-returning operations are run to completion on the shared runtime, with RuntimeError as
 * their error type. Keys come back as bytes, alone or in dicts. identity_exists is a direct call
 * rather than a task.
 */
#include "python/identity_manager.hpp"

#include "core/base/text.hpp"
#include "python/runtime_bridge.hpp"
#include "python/storage.hpp"

namespace drev::py {

namespace {

// The manager is held by shared_ptr, so the Python object and any other holder use one manager
// instance.
struct IdentityManagerHandle {
  std::shared_ptr<IdentityManager> identities;
};

const IdentityManager& identities_of(PyObject* self) {
  return *value_of<IdentityManagerHandle>(self).identities;
}

// Blocks until the task finishes and returns its value. RuntimeError is passed as the error type
// for every identity operation run this way.
template <class T>
T run(Task<T> operation) {
  return run_on_shared_runtime(std::move(operation), PyExc_RuntimeError);
}

Ref bytes(const std::string& data) {
  return check(PyBytes_FromStringAndSize(data.data(), static_cast<Py_ssize_t>(data.size())));
}

// Params is built on each call rather than kept static, because the function name it reports
// differs between the three callers.
std::string name_argument(const char* function, PyObject* args, PyObject* kwargs) {
  const Params<1> params{function, {"name"}};
  return text_of(parse_args(params, args, kwargs)[0], "argument 'name'");
}

Ref identity_manager_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const Params<1> params{"IdentityManager", {"storage"}};
  PyObject* storage = parse_args(params, args, kwargs)[0];
  return wrap(type, IdentityManagerHandle{
                        std::make_shared<IdentityManager>(python_backed_storage(storage))});
}

Ref create_identity(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const Params<2> params{"create_identity", {"name", "overwrite"}, 1};
  const auto a = parse_args(params, args, kwargs);
  std::string name = text_of(a[0], "argument 'name'");
  // overwrite is optional. When given it must be an actual bool, so 1, 0 or None raise TypeError
  // instead of being taken for their truth value.
  if (a[1] != nullptr && !PyBool_Check(a[1])) {
    raise(PyExc_TypeError, cat("argument 'overwrite': expected bool, got ", type_name(a[1])));
  }
  // An absent overwrite leaves a null slot, which reads as False.
  const bool overwrite = a[1] == Py_True;
  const SigningKey key = run(identities_of(self).create_identity(std::move(name), overwrite));
  Ref dict = check(PyDict_New());
  // The key seed goes under signing_key and the public key under verifying_key, both as bytes.
  set_item(dict.get(), "signing_key", bytes(key.seed));
  set_item(dict.get(), "verifying_key", bytes(key.public_key));
  return dict;
}

Ref get_identity(PyObject* self, PyObject* args, PyObject* kwargs) {
  std::string name = name_argument("get_identity", args, kwargs);
  const auto key = run(identities_of(self).get_identity(std::move(name)));
  // A missing identity gives None rather than an error. Only the seed is returned, not the public
  // key.
  return key ? bytes(key->seed) : none();
}

Ref list_identities(PyObject* self) {
  const auto identities = run(identities_of(self).list_identities());
  Ref dict = check(PyDict_New());
  // Each entry maps a name to its seed alone, with no public key. Entries are inserted in the
  // iteration order of the returned container.
  for (const auto& [name, key] : identities) {
    Ref seed = bytes(key.seed);
    check_status(PyDict_SetItem(dict.get(), str(name).get(), seed.get()));
  }
  return dict;
}

Ref identity_exists(PyObject* self, PyObject* args, PyObject* kwargs) {
  const std::string name = name_argument("identity_exists", args, kwargs);
  const IdentityManager& identities = identities_of(self);
  // identity_exists returns a plain value rather than a Task, so it is wrapped by
  // surfacing_python_errors instead of being passed to run.
  return surfacing_python_errors([&] { return boolean(identities.identity_exists(name)); });
}

Ref delete_identity(PyObject* self, PyObject* args, PyObject* kwargs) {
  std::string name = name_argument("delete_identity", args, kwargs);
  run(identities_of(self).delete_identity(std::move(name)));
  return none();
}

PyMethodDef methods[] = {
    method<create_identity>(
        "create_identity",
        "create_identity($self, name, overwrite=False)\n--\n\n"
        "Create a new Ed25519 identity keypair\n\n"
        "Args:\n"
        "    name: Identity name\n"
        "    overwrite: Whether to overwrite if identity already exists\n\n"
        "Returns:\n"
        "    Dictionary with 'signing_key' and 'verifying_key' as bytes"),
    method<get_identity>("get_identity",
                         "get_identity($self, name)\n--\n\n"
                         "Get a specific identity by name\n\n"
                         "Returns:\n"
                         "    The private signing key as bytes, or None if not found"),
    method<list_identities>("list_identities",
                            "list_identities($self)\n--\n\n"
                            "List all identities\n\n"
                            "Returns:\n"
                            "    Dictionary mapping identity names to signing keys (as bytes)"),
    method<identity_exists>("identity_exists",
                            "identity_exists($self, name)\n--\n\n"
                            "Check if an identity exists\n\n"
                            "Returns:\n"
                            "    True if the identity exists, False otherwise"),
    method<delete_identity>("delete_identity",
                            "delete_identity($self, name)\n--\n\nDelete an identity"),
    end_of_methods(),
};

}  // namespace

PyTypeObject* identity_manager_type() {
  // Created once. new_slot lets Python construct IdentityManager(storage) directly.
  static PyTypeObject* type = make_value_type<IdentityManagerHandle>(
      "drev_core.managers", "IdentityManager",
      {doc_slot("IdentityManager(storage)\n--\n\nPython wrapper for IdentityManager"),
       new_slot<identity_manager_new>(), methods_slot(methods)});
  return type;
}

// Gives a Python view of a manager that already has an owner, sharing that manager instead of
// building a new one.
Ref wrap_identity_manager(std::shared_ptr<IdentityManager> identities) {
  return wrap(identity_manager_type(), IdentityManagerHandle{std::move(identities)});
}

}  // namespace drev::py
