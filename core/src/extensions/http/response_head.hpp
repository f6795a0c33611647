#pragma once
// The head of an HTTP response, put together from the header lines libcurl
// hands over one by one (status line, fields, blank line; 1xx heads skipped).
#include <string>
#include <string_view>

#include "extensions/http/fetch_request.hpp"

namespace ombrix::ext::http {

struct ResponseHead {
  long status = 0;
  std::string status_text;  // empty over HTTP/2 and later
  std::string url;          // the URL that gave this response
  HeaderList headers;       // as received, in order
};

class HeadReader {
 public:
  // Takes one line as libcurl delivers it (with its line end). True once a
  // final (non-1xx) head is complete; later lines (trailers) are ignored.
  bool feed(std::string_view line);
  bool complete() const { return complete_; }
  const ResponseHead& head() const { return head_; }
  ResponseHead take() { return std::move(head_); }

 private:
  ResponseHead head_;
  bool complete_ = false;
};

}  // namespace ombrix::ext::http
