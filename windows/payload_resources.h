/* Resource identifiers of the embedded payloads (RCDATA), shared by the
   launcher's resource script and the code that finds them. Plain macros,
   as the resource compiler understands nothing else. */
#pragma once

#define DROVANIX_PAYLOAD_RUSTDESK_EXECUTABLE 101
#define DROVANIX_PAYLOAD_RUSTDESK_MSI 102
#define DROVANIX_PAYLOAD_HELPER_SERVICE_EXECUTABLE 103
