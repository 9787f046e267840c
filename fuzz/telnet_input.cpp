// Fuzzes what a telnet caller may send through the line decoding: telnet
// commands, subnegotiations, compressed data never agreed to, the Enter
// rule and UTF-8 translation, and the code-page detection with its
// answers and cursor reports. Keys never outnumber the bytes that came in,
// do not depend on how the stream is cut into reads (while no detection
// runs), and replies stay proportionate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  // An unasked-for compression marker first, so that what follows is tried
  // as a compressed stream; it must stay plain data.
  std::string marked;
  if (flags & 32) {
    marked = "\xFF\xFA\x56\xFF\xF0";
    marked.append(input);
    input = marked;
  }
  // The second byte sets how the stream is cut into reads (1..256 bytes).
  size_t chunk = size_t(data[1]) + 1;
  // A few inputs are repeated into 64 KiB, read as a socket would deliver
  // it: a long stream without a line end, an endless subnegotiation, an
  // IAC storm. Work per byte that grew with what came before takes seconds
  // here; a megabyte only made every such run cost half a second.
  std::string big;
  if ((flags & 7) == 0 && data[1] == 0 && !input.empty()) {
    while (big.size() < 65536) big.append(input);
    input = big;
    chunk = 4096;
  }

  size_t replies = 0;
  // Detecting, the clock moves 100 ms with every read when asked to, so
  // the detection's deadlines pass inside the stream.
  const bool detect = (flags & 64) != 0;
  long long now = 1000;
  vortan::Charset charset = detect              ? vortan::Charset::kDetect
                            : (flags & 16) != 0 ? vortan::Charset::kUtf8
                                                : vortan::Charset::kCp437;
  vortan::LineCodec codec((flags & 8) == 0, charset,
                          [&](std::string_view bytes) { replies += bytes.size(); },
                          [&] { return now; });
  codec.Start();
  const size_t offers = replies;
  // Once each: the probe, the blanking after it, a CHARSET request and a
  // TERMINAL-TYPE SEND.
  const size_t detection_replies = detect ? 96 : 0;
  size_t fed = 0;
  size_t produced = 0;
  std::string keys;
  for (size_t at = 0; at < input.size(); at += chunk) {
    std::string_view piece = input.substr(at, chunk);
    size_t before = keys.size();
    codec.Decode(piece, keys);
    if (flags & 128) {
      now += 100;
      codec.Tick(keys);
    }
    produced += keys.size() - before;
    fed += piece.size();
    // A UTF-8 sequence may be cut by a read: the count holds overall.
    if (produced > fed) std::abort();
    // The host takes its keys now and then; nothing piles up inside.
    if (keys.size() > 4096) keys.clear();
  }
  // Each negotiation of three bytes is answered by at most one of three.
  if (replies - offers > fed + 16 + detection_replies) std::abort();
  // However the stream is cut into reads, the keys are the same.
  if (!detect && input.size() <= 4096) {
    auto decode = [&](size_t step) {
      vortan::LineCodec c((flags & 8) == 0, (flags & 16) != 0, [](std::string_view) {});
      c.Start();
      std::string out;
      for (size_t at = 0; at < input.size(); at += step) c.Decode(input.substr(at, step), out);
      return out;
    };
    if (decode(1) != decode(input.size() + 1)) std::abort();
  }
  codec.Encode(input.substr(0, 512));
  return 0;
}
