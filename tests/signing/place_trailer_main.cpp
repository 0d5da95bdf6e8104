// Test driver: writes a configured copy of a launcher, either the way the
// configure tool does (placeTrailer, which keeps a signature intact) or as a
// plain append after the last byte, so that a test can compare the two.
//
//   place_trailer place|append V1|V2 PAYLOAD_FILE INPUT OUTPUT

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "configure/signed_image.h"
#include "core/trailer.h"

namespace {

bool readFile(const char* path, drovanix::Bytes& contents) {
  std::ifstream in(path, std::ios::binary);
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && in.is_open();
}

bool writeFile(const char* path, const drovanix::Bytes& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return out.good();
}

int fail(const std::string& text) {
  std::fprintf(stderr, "place_trailer: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return fail("usage: place_trailer place|append V1|V2 PAYLOAD_FILE INPUT OUTPUT");
  const std::string_view how = argv[1];
  const std::string_view form = argv[2];
  if ((how != "place" && how != "append") || (form != "V1" && form != "V2")) {
    return fail("usage: place_trailer place|append V1|V2 PAYLOAD_FILE INPUT OUTPUT");
  }
  drovanix::Bytes payload;
  drovanix::Bytes image;
  if (!readFile(argv[3], payload)) return fail(std::string("cannot read ") + argv[3]);
  if (!readFile(argv[4], image)) return fail(std::string("cannot read ") + argv[4]);
  if (payload.empty() || payload.size() > drovanix::maxTrailerPayload) {
    return fail("payload must hold 1 to 16384 bytes");
  }
  const drovanix::Bytes trailer = drovanix::encodeTrailer(
      payload, form == "V1" ? drovanix::trailerMagicV1 : drovanix::trailerMagicV2);

  drovanix::Bytes configured;
  if (how == "append") {
    configured = image + trailer;
  } else {
    auto placed = drovanix::configure::placeTrailer(image, trailer);
    if (!placed.ok()) return fail(placed.error().text());
    configured = std::move(placed).value();
  }
  if (!writeFile(argv[5], configured)) return fail(std::string("cannot write ") + argv[5]);
  return 0;
}
