/*
 * A process-wide registry, filled during static initialization by SORVANE_CHILD_ENTRY, maps names
 * to entries. ChildProcess ownership lives here for both systems: a move hands the id over and
 * leaves the source at kNone. A child still started when its owner is destroyed or assigned over
 * is killed and reaped.
 */
#include "child_process.h"

#include <map>
#include <utility>

namespace sorvane::test_support {
namespace {

// A function-local static is built on first use, so registrations from other files' static
// initializers find it ready whatever their order.
std::map<std::string, ChildEntry>& entries() {
  static std::map<std::string, ChildEntry> registered;
  return registered;
}

}  // namespace

bool register_child_entry(const char* name, ChildEntry entry) {
  // Registering a name again replaces its entry. It returns true so the call can initialize a
  // static bool.
  entries()[name] = entry;
  return true;
}

ChildEntry find_child_entry(const std::string& name) {
  auto it = entries().find(name);
  return it == entries().end() ? nullptr : it->second;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : id_(std::exchange(other.id_, kNone)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (started()) kill();
    id_ = std::exchange(other.id_, kNone);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (started()) kill();
}

int run_child(const std::string& name, const std::string& arg) {
  ChildProcess child = ChildProcess::start(name, arg);
  // A child that could not be started reports -1.
  return child.started() ? child.wait() : -1;
}

}  // namespace sorvane::test_support
