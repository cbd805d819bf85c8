// The built plug-ins, loaded once per command name from the build tree.
#ifndef CONEKERNELS_TESTS_PLUGINS_H
#define CONEKERNELS_TESTS_PLUGINS_H

#include <map>
#include <string>

#include "subhost/subhost.h"

namespace plugins {

inline const subhost::Command& command(const std::string& name) {
  static std::map<std::string, subhost::Command> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end())
    it = loaded.emplace(name, subhost::loadCommand(CK_PLUGIN_DIR, name)).first;
  return it->second;
}

// Calls a command on arrays the caller owns; the caller destroys the result.
inline subhost::Outcome run(const std::string& name, int nlhs,
                            const std::vector<const mxArray*>& args) {
  return subhost::call(command(name), nlhs, args);
}

}  // namespace plugins

#endif
