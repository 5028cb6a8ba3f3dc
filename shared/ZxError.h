#pragma once
// The one error type of the programs. Its message is the system's own text, in Windows-1250.

#include <stdexcept>
#include <string>

namespace zx {

class ZxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zx
