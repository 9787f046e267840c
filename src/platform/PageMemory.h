// Large working buffers taken from the system in whole pages and given back
// the moment they go, so that memory a passing step needed (a sort's load,
// a tree's nodes) never stays with the process after the step.
#pragma once

#include <cstddef>

namespace vortan {

class PageBuffer {
 public:
  PageBuffer() = default;
  // `bytes` of zeros; the pages count as used only once they are touched.
  explicit PageBuffer(size_t bytes);
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void Release();
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vortan
