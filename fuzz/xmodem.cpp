// Fuzzes what a caller's transfer program may send: the receiver takes
// any bytes as blocks, and the sender takes any bytes as the receiver's
// answers. Both must end (the line's clock runs on with every wait), and
// the receiver never keeps more than whole blocks of what came in.
#include "platform/Xmodem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class FuzzLine : public vortan::TransferLine {
 public:
  explicit FuzzLine(std::string_view input) : input_(input) {}
  void Send(std::string_view bytes) override { sent_ += bytes.size(); }
  int Receive(int timeout_ms) override {
    if (at_ < input_.size()) {
      now_ += 0.0001;
      return static_cast<unsigned char>(input_[at_++]);
    }
    now_ += timeout_ms / 1000.0;
    return kTimedOut;
  }
  double Now() override { return now_; }
  size_t sent_ = 0;

 private:
  std::string_view input_;
  size_t at_ = 0;
  double now_ = 0;
};

class StringSink : public vortan::TransferSink {
 public:
  bool Write(std::string_view bytes) override {
    data_.append(bytes);
    return true;
  }
  std::string data_;
};

class FixedSource : public vortan::TransferSource {
 public:
  explicit FixedSource(size_t size) : left_(size) {}
  bool Read(char* buffer, size_t size, size_t& got) override {
    got = size < left_ ? size : left_;
    for (size_t i = 0; i < got; ++i) buffer[i] = static_cast<char>(i * 7);
    left_ -= got;
    return true;
  }

 private:
  size_t left_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    FuzzLine line(input);
    StringSink sink;
    vortan::TransferResult result = vortan::XmodemReceive(line, sink);
    // Every byte kept came in as part of a block of the same size or more.
    if (sink.data_.size() > input.size()) abort();
    if (result.end == vortan::TransferEnd::kDone && sink.data_.size() % 128 != 0) abort();
  } else {
    FuzzLine line(input);
    FixedSource source(size_t(data[0]) * 40);
    vortan::XmodemSend(line, source);
  }
  return 0;
}
