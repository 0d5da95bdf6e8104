#include "windows/shell32.h"

#include "windows/procedure.h"
#include "windows/system_library.h"

namespace drovanix::windows::shell32 {
namespace {

HMODULE library() {
  static HMODULE module = nullptr;
  if (module == nullptr) module = loadSystemLibrary(L"shell32.dll");
  return module;
}

template <class Function>
Function cachedProcedure(Function& cache, const char* name) {
  if (cache == nullptr) cache = findProcedure<Function>(library(), name);
  return cache;
}

}  // namespace

IsUserAnAdminFunction isUserAnAdmin() {
  static IsUserAnAdminFunction procedure = nullptr;
  return cachedProcedure(procedure, "IsUserAnAdmin");
}

ShellExecuteWFunction shellExecute() {
  static ShellExecuteWFunction procedure = nullptr;
  return cachedProcedure(procedure, "ShellExecuteW");
}

SHGetKnownFolderPathFunction getKnownFolderPath() {
  static SHGetKnownFolderPathFunction procedure = nullptr;
  return cachedProcedure(procedure, "SHGetKnownFolderPath");
}

}  // namespace drovanix::windows::shell32
