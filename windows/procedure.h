// Functions looked up by name at run time, for what not every supported
// Windows has and for libraries loaded only when needed.
#pragma once

#include <windows.h>

namespace drovanix::windows {

// The procedure `name` of `module` as a `Function`, or null.
template <class Function>
Function findProcedure(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // GetProcAddress returns a generic function pointer; passing it through
  // void(*)() states that the caller knows the real signature.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace drovanix::windows
