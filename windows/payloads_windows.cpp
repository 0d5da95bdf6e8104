#include "windows/payloads_windows.h"

#include <windows.h>

#include "windows/payload_resources.h"

namespace drovanix::windows {
namespace {

ByteView resourceBytes(int id) {
  const HMODULE image = GetModuleHandleW(nullptr);
  const HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(id), RT_RCDATA);
  if (resource == nullptr) return ByteView();
  const HGLOBAL loaded = LoadResource(image, resource);
  const DWORD size = SizeofResource(image, resource);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return ByteView();
  return ByteView(static_cast<const char*>(bytes), size);
}

}  // namespace

Payloads embeddedPayloads() {
  Payloads payloads;
  payloads.rustdeskExecutable = resourceBytes(DROVANIX_PAYLOAD_RUSTDESK_EXECUTABLE);
  payloads.rustdeskMSI = resourceBytes(DROVANIX_PAYLOAD_RUSTDESK_MSI);
  payloads.helperServiceExecutable = resourceBytes(DROVANIX_PAYLOAD_HELPER_SERVICE_EXECUTABLE);
  return payloads;
}

}  // namespace drovanix::windows
