// The one network call the HTTP byte source makes: a GET of a byte range, its
// answer's status, the headers it checks and a body bounded by the bytes asked
// for. The source reads through this interface only, so a test can put its own
// transport in place of libcurl's.
#ifndef VLXFILE_SOURCE_HTTP_TRANSPORT_H
#define VLXFILE_SOURCE_HTTP_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vlxfile/vfs.h"

namespace vlxfile::source {

// A ranged GET: "Range: bytes=first-last", or "bytes=-suffix" when suffix > 0.
struct HttpRange {
    std::uint64_t first{0};
    std::uint64_t last{0};
    std::uint64_t suffix{0};
};

struct HttpAnswer {
    bool connected{false}; // false: no answer came (connection failed, dropped, timed out)
    std::string error;     // why, when not connected
    long status{0};
    std::string content_range; // the header values, trimmed; "" when absent
    std::string etag;
    std::string last_modified;
    bool body_overflow{false}; // the body would have passed the bytes asked for
    std::vector<unsigned char> body;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // One request. The body is kept only for a 206 and only up to uMaxBody bytes:
    // past that the transfer stops and body_overflow is set.
    virtual void Get(const std::string& sUrl, const HttpRange& range, std::size_t uMaxBody,
                     const HttpOptions& options, HttpAnswer* pAnswer) const = 0;
};

// libcurl's transport; null when the library is built without it.
std::shared_ptr<const HttpTransport> CurlTransport();

// The source over any transport (MakeHttpSource passes CurlTransport()).
Status MakeHttpSourceOver(std::shared_ptr<const HttpTransport> pTransport, std::string_view url,
                          const HttpOptions& options, std::shared_ptr<const ByteSource>* out);

} // namespace vlxfile::source

#endif
