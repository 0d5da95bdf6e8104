#include "windows/ole32.h"

#include "windows/procedure.h"
#include "windows/system_library.h"

namespace drovanix::windows::ole32 {

CoTaskMemFreeFunction taskMemFree() {
  static CoTaskMemFreeFunction procedure = nullptr;
  if (procedure == nullptr) {
    procedure = findProcedure<CoTaskMemFreeFunction>(loadSystemLibrary(L"ole32.dll"), "CoTaskMemFree");
  }
  return procedure;
}

}  // namespace drovanix::windows::ole32
