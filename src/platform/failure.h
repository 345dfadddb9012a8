// The one error type of the system. A failure inside a request is raised as a
// Failure and ends the request at the route boundary, where it becomes the
// error page. `kind` names the class of failure for the system log lines of
// the HTTP service; `what()` is the message shown to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace tavimo {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, std::string kind = "Exception")
      : std::runtime_error(message), kind_(std::move(kind)) {}
  const std::string& kind() const { return kind_; }

 private:
  std::string kind_;
};

}  // namespace tavimo
