// libcurl behind HttpTransport: one easy handle per request in flight, kept in a
// small pool so connections are reused; every handle freed by its owner. libcurl's
// global initialisation runs once, on first use, under std::call_once, and
// CURLOPT_NOSIGNAL keeps it from touching the process's signal handling.
#include "source/http_transport.h"

#if defined(VLXFILE_HAVE_CURL)

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>
#include <utility>

namespace vlxfile::source {

namespace {

// Lets unique_ptr own a libcurl handle; the cleanup also closes the connections the handle keeps
// open.
struct EasyDeleter {
    void operator()(CURL* pCurl) const { curl_easy_cleanup(pCurl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// Frees the whole list from its head, so exactly one HeaderList may own a given head.
struct ListDeleter {
    void operator()(curl_slist* pList) const { curl_slist_free_all(pList); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// call_once returns in each thread only after the initialisation has finished, so bOk is read
// without a lock. A failure is kept: later calls return false without trying again.
bool GlobalInit()
{
    static std::once_flag once;
    static bool bOk = false;
    std::call_once(once, [] { bOk = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return bOk;
}

// The view still points into the caller's text. The casts matter because isspace is undefined for
// negative char values.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// sName must be in lower case, since only the line's letters are folded. The colon must follow the
// name directly, so "etag" does not match "etag-extra: x".
bool HeaderIs(std::string_view sLine, std::string_view sName)
{
    if (sLine.size() <= sName.size() || sLine[sName.size()] != ':')
        return false;
    for (std::size_t i = 0; i < sName.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(sLine[i])) != sName[i])
            return false;
    return true;
}

// What the two callbacks share during one request; it lives on Get's stack and must outlast
// curl_easy_perform.
struct Transfer {
    HttpAnswer* pAnswer;
    std::size_t uMaxBody;
    long lStatus{0};
};

// libcurl calls this once for each header line, line ending included, and the data is not
// null-terminated, hence the view with its length.
size_t OnHeader(char* pData, size_t uSize, size_t uCount, void* pUser)
{
    auto* pTransfer = static_cast<Transfer*>(pUser);
    const std::string_view sLine(pData, uSize * uCount);
    HttpAnswer& answer = *pTransfer->pAnswer;
    // Values of the earlier answer are dropped so that they cannot pass for the final one's. In
    // "HTTP/1.1 206 Partial Content" the space is at 8 and the three characters from 9 give 206;
    // "HTTP/2 206" works the same way from 7.
    if (sLine.rfind("HTTP/", 0) == 0) { // a new answer (after a 100 Continue)
        answer.content_range.clear();
        answer.etag.clear();
        answer.last_modified.clear();
        const std::size_t uSpace = sLine.find(' ');
        pTransfer->lStatus = uSpace == std::string_view::npos
                                 ? 0
                                 : std::atol(std::string(sLine.substr(uSpace + 1, 3)).c_str());
    } else if (HeaderIs(sLine, "content-range")) {
        // 14 is the length of "content-range:" with its colon, as it is of "last-modified:" below;
        // "etag:" has 5. Trim also takes off the line ending.
        answer.content_range = std::string(Trim(sLine.substr(14)));
    } else if (HeaderIs(sLine, "etag")) {
        answer.etag = std::string(Trim(sLine.substr(5)));
    } else if (HeaderIs(sLine, "last-modified")) {
        answer.last_modified = std::string(Trim(sLine.substr(14)));
    }
    // Any other count would make libcurl abort the transfer.
    return uSize * uCount;
}

size_t OnBody(char* pData, size_t uSize, size_t uCount, void* pUser)
{
    auto* pTransfer = static_cast<Transfer*>(pUser);
    const std::size_t uBytes = uSize * uCount;
    // The status line arrives before the body, so lStatus is already set here. Returning 0 for a
    // non-empty piece ends the transfer with CURLE_WRITE_ERROR, which Get expects.
    if (pTransfer->lStatus != 206)
        return 0; // nothing but the range asked for is kept: stop the transfer here
    std::vector<unsigned char>& body = pTransfer->pAnswer->body;
    // The body never grows past uMaxBody, so the difference cannot wrap. With a limit of 100 and
    // 90 bytes held, a piece of 11 is refused whole and flagged.
    if (uBytes > pTransfer->uMaxBody - body.size()) {
        pTransfer->pAnswer->body_overflow = true;
        return 0;
    }
    body.insert(body.end(), pData, pData + uBytes);
    return uBytes;
}

class CurlHttp final : public HttpTransport {
public:
    // Reports through pAnswer alone: connected with a status when an answer came, otherwise an
    // error text. It may run in several threads at once, since each call holds a handle of its
    // own.
    void Get(const std::string& sUrl, const HttpRange& range, std::size_t uMaxBody,
             const HttpOptions& options, HttpAnswer* pAnswer) const override
    {
        *pAnswer = HttpAnswer();
        EasyHandle pCurl = Take();
        if (!pCurl) {
            pAnswer->error = "cannot start libcurl";
            return;
        }
        // A suffix takes precedence: 500 gives "-500", the last 500 bytes. Otherwise both ends are
        // inclusive, so 0 and 99 give "0-99", 100 bytes.
        std::string sRange = range.suffix > 0
                                 ? "-" + std::to_string(range.suffix)
                                 : std::to_string(range.first) + "-" + std::to_string(range.last);
        HeaderList pHeaders;
        for (const std::string& sHeader : options.headers) {
            // On failure append returns null and leaves the old list alone, which pHeaders still
            // owns and frees.
            curl_slist* pNext = curl_slist_append(pHeaders.get(), sHeader.c_str());
            if (!pNext) {
                pAnswer->error = "out of memory for the request headers";
                return;
            }
            // append returns the head, which is the old one unless the list was empty. Without the
            // release, reset would free the list it is about to own.
            pHeaders.release();
            pHeaders.reset(pNext);
        }
        Transfer transfer{pAnswer, uMaxBody};
        CURL* p = pCurl.get();
        // Clears the options left by the handle's previous request, among them pointers to a
        // Transfer that no longer exists, but keeps its open connections.
        curl_easy_reset(p);
        curl_easy_setopt(p, CURLOPT_URL, sUrl.c_str());
        curl_easy_setopt(p, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(p, CURLOPT_RANGE, sRange.c_str());
        curl_easy_setopt(p, CURLOPT_HTTPHEADER, pHeaders.get());
        curl_easy_setopt(p, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(p, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(p, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(p, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(p, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connect_timeout_ms));
        curl_easy_setopt(p, CURLOPT_TIMEOUT_MS, static_cast<long>(options.request_timeout_ms));
        curl_easy_setopt(p, CURLOPT_PROTOCOLS_STR, "http,https");
        // No decoded content: the bytes must be the object's own.
        curl_easy_setopt(p, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        const CURLcode eResult = curl_easy_perform(p);
        long lStatus = 0;
        curl_easy_getinfo(p, CURLINFO_RESPONSE_CODE, &lStatus);
        // The list is freed when Get returns while the handle may go back to the pool, so the
        // handle must not keep pointing at it.
        curl_easy_setopt(p, CURLOPT_HTTPHEADER, nullptr);
        pAnswer->status = lStatus ? lStatus : transfer.lStatus;
        // Stopped by OnBody: an answer came, judged by its status and headers.
        const bool bStopped = eResult == CURLE_WRITE_ERROR;
        // A write error counts as an answer only when a status was seen; OnBody causes one for a
        // 404 or 416 with a body. After other failures the handle is freed, not pooled.
        if (eResult == CURLE_OK || (bStopped && pAnswer->status != 0)) {
            pAnswer->connected = true;
            Give(std::move(pCurl));
        } else {
            pAnswer->error = curl_easy_strerror(eResult);
        }
    }

private:
    // Takes the handle given back last, whose connection is the likeliest to be still open. A new
    // one is made outside the lock and may be null, which Get checks.
    EasyHandle Take() const
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                EasyHandle p = std::move(m_idle.back());
                m_idle.pop_back();
                return p;
            }
        }
        return EasyHandle(curl_easy_init());
    }
    void Give(EasyHandle p) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // At most 8 idle handles are kept; one more is freed with the parameter. This does not
        // limit the requests in flight.
        if (m_idle.size() < 8)
            m_idle.push_back(std::move(p));
    }

    mutable std::mutex m_mutex;
    mutable std::vector<EasyHandle> m_idle;
};

} // namespace

// Returns the same transport on each call, so its pool is shared by every source made with it;
// null when libcurl cannot be initialised.
std::shared_ptr<const HttpTransport> CurlTransport()
{
    if (!GlobalInit())
        return nullptr;
    static const std::shared_ptr<const HttpTransport> pCurl = std::make_shared<CurlHttp>();
    return pCurl;
}

} // namespace vlxfile::source

#else

namespace vlxfile::source {

// Without libcurl there is no transport, and MakeHttpSourceOver turns the null into an error
// status.
std::shared_ptr<const HttpTransport> CurlTransport() { return nullptr; }

} // namespace vlxfile::source

#endif
