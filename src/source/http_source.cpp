// An object on a web server as a byte source: its size and version from a first
// request for the last block, then whole blocks by range requests through a
// bounded LRU cache. Every answer is checked: a 206 whose Content-Range names the
// bytes asked for and the size first seen, and the first answer's ETag (else its
// Last-Modified), so no read ever mixes two versions of the object.
#include "source/http_transport.h"
#include "vfs/status_text.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace vlxfile::source {

namespace {

// "bytes first-last/total" (total may be "*"); false when it is not that.
bool ParseContentRange(const std::string& s, std::uint64_t* pFirst, std::uint64_t* pLast,
                       std::uint64_t* pTotal)
{
    // Tests for the prefix only, and guarantees that the six characters skipped below exist.
    if (s.rfind("bytes ", 0) != 0)
        return false;
    const char* p = s.c_str() + 6;
    // Reads one run of digits and leaves p on the character after it. At least one digit is
    // needed, so signs and spaces are refused.
    auto Number = [&p](std::uint64_t* pOut) {
        if (*p < '0' || *p > '9')
            return false;
        std::uint64_t u = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Tested before multiplying, so that neither the product nor the added digit can wrap.
            // The bound is slightly strict and refuses a few values just below the 64-bit maximum.
            if (u > (UINT64_MAX - 9) / 10)
                return false;
            u = u * 10 + static_cast<std::uint64_t>(*p - '0');
        }
        *pOut = u;
        return true;
    };
    // The order of the tests drives p through the text: "bytes 0-99/1000" gives 0, 99 and 1000. A
    // total of "*" has no digit and fails the last Number, as the size must be known.
    if (!Number(pFirst) || *p++ != '-' || !Number(pLast) || *p++ != '/' || !Number(pTotal))
        return false;
    // Trailing text is refused. Since last is below total, callers can compute last + 1 and last -
    // first + 1 without overflow.
    return *p == '\0' && *pFirst <= *pLast && *pLast < *pTotal;
}

// The validators of the first answer. A header the server did not send stays an empty string, and
// Load then expects it to be missing again.
struct Version {
    std::string etag;
    std::string last_modified;
};

// Open must succeed before the first read; it alone sets the size and version, which are then read
// without a lock. ReadAt splits a request into blocks, GetBlock finds each in the cache or has
// Load fetch it, and m_mutex guards only the cache, never a request.
class HttpBytes final : public ByteSource {
public:
    HttpBytes(std::shared_ptr<const HttpTransport> pTransport, std::string sUrl,
              HttpOptions options)
        : m_pTransport(std::move(pTransport)), m_sUrl(std::move(sUrl)),
          m_options(std::move(options))
    {
        // Offsets are divided by the block size, so 0 is raised to 1.
        m_options.block_size = std::max<std::size_t>(m_options.block_size, 1);
    }

    // The first request: the last block, the size and the version.
    Status Open()
    {
        HttpAnswer answer;
        HttpRange range;
        // Asking for the end needs no knowledge of the size: the Content-Range of the answer tells
        // it.
        range.suffix = m_options.block_size;
        if (Status status = Fetch(range, m_options.block_size, &answer); !status.ok())
            return status;
        if (answer.status == 416) { // an empty object has no last bytes
            if (answer.content_range != "bytes */0")
                return Fail("the server refused the range of the object's end");
            m_uSize = 0;
            m_version = {answer.etag, answer.last_modified};
            return {};
        }
        std::uint64_t uFirst = 0, uLast = 0, uTotal = 0;
        if (Status status = CheckRange(answer, &uFirst, &uLast, &uTotal); !status.ok())
            return status;
        // The range must reach the last byte and the body must hold exactly the bytes it names. It
        // may be shorter than a block, as it is for a small object.
        if (uLast + 1 != uTotal || answer.body.size() != uLast - uFirst + 1)
            return Fail("the server's answer is not the object's end (Content-Range " +
                        answer.content_range + ")");
        m_uSize = uTotal;
        m_version = {answer.etag, answer.last_modified};
        // Keep the last block, which the fetch holds whole.
        const std::uint64_t uBlock = (uTotal - 1) / m_options.block_size;
        // With 1000 bytes and blocks of 300 the answer holds 700-999, but the last block begins at
        // 900: the first 200 bytes of the body are skipped and 100 are kept. An answer that begins
        // after uStart lacks part of the block, so nothing is cached.
        const std::uint64_t uStart = uBlock * m_options.block_size;
        if (uStart >= uFirst) {
            auto pBlock = std::make_shared<Block>();
            pBlock->bytes.assign(answer.body.begin() + static_cast<std::ptrdiff_t>(uStart - uFirst),
                                 answer.body.end());
            // Set before Keep, since Erase takes a block's bytes off the count only when it is
            // ready.
            pBlock->bReady = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            Insert(uBlock, pBlock);
            Keep(uBlock, pBlock);
        }
        return {};
    }

    std::uint64_t Size() const override { return m_uSize; }

    // done stays 0 unless the whole read succeeds, even though earlier blocks may already have
    // been copied into data when a later one fails.
    Status ReadAt(std::uint64_t offset, void* data, std::size_t size,
                  std::size_t* done) const override
    {
        if (done)
            *done = 0;
        if (!data && size > 0)
            return Status(StatusCode::kInvalidArgument, "null buffer: " + m_sUrl);
        // Reading at or past the end succeeds with no bytes; it also keeps the subtraction below
        // from wrapping.
        if (offset >= m_uSize || size == 0)
            return {};
        const std::size_t uWant =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, m_uSize - offset));
        auto* pOut = static_cast<unsigned char*>(data);
        std::size_t uCopied = 0;
        while (uCopied < uWant) {
            const std::uint64_t uAt = offset + uCopied;
            // With blocks of 100, a read of 100 bytes at 250 takes 50 bytes from block 2 starting
            // at 50, then 50 from block 3 starting at 0.
            const std::uint64_t uBlock = uAt / m_options.block_size;
            std::shared_ptr<const Block> pBlock;
            if (Status status = GetBlock(uBlock, &pBlock); !status.ok())
                return status;
            const std::size_t uIn = static_cast<std::size_t>(uAt - uBlock * m_options.block_size);
            // Without this a short block would make the subtraction below wrap.
            if (uIn >= pBlock->bytes.size())
                return Fail("a block came short");
            const std::size_t uTake = std::min(uWant - uCopied, pBlock->bytes.size() - uIn);
            // Copied without the lock: a ready block's bytes no longer change, and pBlock keeps
            // them alive even if the cache drops the block meanwhile.
            std::memcpy(pOut + uCopied, pBlock->bytes.data() + uIn, uTake);
            uCopied += uTake;
        }
        if (done)
            *done = uCopied;
        return {};
    }

private:
    // Begins neither ready nor failed, which means a fetch is under way. The flags and status are
    // guarded by m_mutex; bytes belongs to the fetching thread until bReady is set.
    struct Block {
        std::vector<unsigned char> bytes;
        bool bReady{false};
        bool bFailed{false};
        Status status;
    };
    // The list iterator lets a block be moved or removed without a search; it stays valid while
    // other list entries come and go.
    struct Slot {
        std::shared_ptr<Block> pBlock;
        std::list<std::uint64_t>::iterator lru;
    };

    // Adds the URL to the message and reports kIoError; a missing object or a bad argument gets
    // its own code elsewhere.
    Status Fail(const std::string& sWhat) const
    {
        return vfs::Failure(StatusCode::kIoError, sWhat, m_sUrl);
    }

    // One block, fetched once however many threads ask for it at once.
    Status GetBlock(std::uint64_t uBlock, std::shared_ptr<const Block>* pOut) const
    {
        std::shared_ptr<Block> pBlock;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            auto it = m_slots.find(uBlock);
            if (it != m_slots.end()) {
                pBlock = it->second.pBlock;
                // Waits for another thread's fetch of this block, or passes at once when it is
                // ready. The wait gives up the mutex, so the slot may be gone on waking; the
                // shared pointer keeps the block.
                m_cv.wait(lock, [&] { return pBlock->bReady || pBlock->bFailed; });
                // Threads that waited share the failure of that one fetch and do not repeat it.
                if (pBlock->bFailed)
                    return pBlock->status;
                Touch(uBlock, pBlock);
                *pOut = pBlock;
                return {};
            }
            pBlock = std::make_shared<Block>();
            // Inserted under the same lock as the search and before the fetch, so that a second
            // thread finds the slot and waits instead of sending its own request.
            Insert(uBlock, pBlock);
        }
        // Runs without the lock, as it may take whole timeouts and back-offs; reads of other
        // blocks go on meanwhile.
        Status status = Load(uBlock, &pBlock->bytes);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (status.ok()) {
                pBlock->bReady = true;
                Keep(uBlock, pBlock);
            } else {
                pBlock->bFailed = true;
                pBlock->status = status;
                // The slot is still this block's, because Keep never drops one that is not ready.
                // Waiting threads read the status from the block they hold.
                Erase(uBlock); // a later read tries again
            }
        }
        // Wakes every waiter, since the one condition variable serves all blocks; those waiting
        // for another block check their own and sleep again.
        m_cv.notify_all();
        if (!status.ok())
            return status;
        *pOut = pBlock;
        return {};
    }

    // uBlock must begin within the object, which ReadAt ensures by refusing offsets past the end.
    // pBytes is filled only after every check has passed.
    Status Load(std::uint64_t uBlock, std::vector<unsigned char>* pBytes) const
    {
        HttpRange range;
        range.first = uBlock * m_options.block_size;
        // The end is inclusive and cut to the object: for 1000 bytes in blocks of 300, block 3
        // asks for 900-999, a length of 100.
        range.last = std::min<std::uint64_t>(range.first + m_options.block_size, m_uSize) - 1;
        const std::size_t uLength = static_cast<std::size_t>(range.last - range.first + 1);
        HttpAnswer answer;
        if (Status status = Fetch(range, uLength, &answer); !status.ok())
            return status;
        std::uint64_t uFirst = 0, uLast = 0, uTotal = 0;
        if (Status status = CheckRange(answer, &uFirst, &uLast, &uTotal); !status.ok())
            return status;
        // A new total shows that the object was replaced by one of another size; a shifted range
        // would put wrong bytes into the block.
        if (uFirst != range.first || uLast != range.last || uTotal != m_uSize)
            return Fail("the object changed on the server (Content-Range " + answer.content_range +
                        " for bytes " + std::to_string(range.first) + "-" +
                        std::to_string(range.last) + " of " + std::to_string(m_uSize) + ")");
        // Catches a replacement of the same size. Both values must match, so a difference in
        // either one fails the read.
        if (answer.etag != m_version.etag || answer.last_modified != m_version.last_modified)
            return Fail("the object changed on the server (its ETag or Last-Modified differs)");
        // A body cut short must not enter the cache as a whole block.
        if (answer.body.size() != uLength)
            return Fail("the server sent " + std::to_string(answer.body.size()) + " bytes of " +
                        std::to_string(uLength) + " asked for");
        *pBytes = std::move(answer.body);
        return {};
    }

    // A 206 with a well-formed Content-Range and a body of no more than it names.
    Status CheckRange(const HttpAnswer& answer, std::uint64_t* pFirst, std::uint64_t* pLast,
                      std::uint64_t* pTotal) const
    {
        // A 200 carries the whole object, not the range asked for, so it is refused before its
        // headers are looked at.
        if (answer.status == 200)
            return Fail("the server does not honour range requests (200 to a ranged GET)");
        if (answer.status == 404 || answer.status == 410)
            return vfs::Failure(StatusCode::kNotFound, "no such object on the server", m_sUrl);
        if (answer.status != 206)
            return Fail("the server answered " + std::to_string(answer.status) +
                        " to a range request");
        if (!ParseContentRange(answer.content_range, pFirst, pLast, pTotal))
            return Fail("the server's Content-Range is not one range (\"" + answer.content_range +
                        "\")");
        // The transport sets the flag when the body would pass the limit it was given, which is
        // the length of the range asked for.
        if (answer.body_overflow)
            return Fail("the server sent more bytes than its Content-Range names");
        return {};
    }

    // One request with its retries: a connection failure or a 5xx is tried again
    // after the back-off; any other answer is the caller's to judge.
    Status Fetch(const HttpRange& range, std::size_t uMaxBody, HttpAnswer* pAnswer) const
    {
        // Counts the tries after the first: 2 allows three requests, and a negative number is
        // taken as 0.
        const int iRetries = std::max(m_options.retries, 0);
        for (int iAttempt = 0;; ++iAttempt) {
            m_pTransport->Get(m_sUrl, range, uMaxBody, m_options, pAnswer);
            const bool bTransient =
                !pAnswer->connected || (pAnswer->status >= 500 && pAnswer->status < 600);
            // OK here means only that the server answered; a 404 or 200 also ends the loop and is
            // judged by CheckRange.
            if (!bTransient)
                return {};
            if (iAttempt >= iRetries)
                return Fail(pAnswer->connected
                                ? "the server answered " + std::to_string(pAnswer->status) +
                                      " through every retry"
                                : "cannot reach the server (" + pAnswer->error + ")");
            if (m_options.backoff_ms > 0) {
                // Doubles with each attempt: 100 ms gives 100, 200, 400. The shift stops at 16, so
                // many retries cannot overflow the value.
                const long long llWait = static_cast<long long>(m_options.backoff_ms)
                                         << std::min(iAttempt, 16);
                std::this_thread::sleep_for(std::chrono::milliseconds(llWait));
            }
        }
    }

    // The cache, under m_mutex: every slot is in m_lru, most recent first.
    void Insert(std::uint64_t uBlock, std::shared_ptr<Block> pBlock) const
    {
        m_lru.push_front(uBlock);
        m_slots[uBlock] = Slot{std::move(pBlock), m_lru.begin()};
    }
    // Makes the block the most recent, unless it was dropped while it was awaited.
    void Touch(std::uint64_t uBlock, const std::shared_ptr<Block>& pBlock) const
    {
        // The pointer is compared because the number may by now belong to a newer fetch of the
        // same block. The splice moves the list node itself, so the slot's iterator stays valid.
        auto it = m_slots.find(uBlock);
        if (it != m_slots.end() && it->second.pBlock == pBlock)
            m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
    }
    void Erase(std::uint64_t uBlock) const
    {
        auto it = m_slots.find(uBlock);
        if (it == m_slots.end())
            return;
        // Only ready blocks were counted by Keep, so a failed one takes nothing off.
        if (it->second.pBlock->bReady)
            m_uCached -= it->second.pBlock->bytes.size();
        m_lru.erase(it->second.lru);
        m_slots.erase(it);
    }
    // Counts a block just made ready and drops the least recent ready blocks past
    // the bound (never the one just kept).
    void Keep(std::uint64_t uBlock, const std::shared_ptr<Block>& pBlock) const
    {
        m_uCached += pBlock->bytes.size();
        auto it = m_lru.end();
        // Walks from the least recent end. With a bound of 250 and blocks of 100, the third block
        // makes 300 and one is dropped, leaving 200. When only the new block and unfinished ones
        // remain, the walk ends at the front and the count stays above the bound.
        while (m_uCached > m_options.cache_bytes && it != m_lru.begin()) {
            --it;
            const std::uint64_t uVictim = *it;
            if (uVictim == uBlock)
                continue;
            auto slot = m_slots.find(uVictim);
            // A block still being fetched has waiters and no counted bytes, so dropping it would
            // free nothing and let a second fetch begin.
            if (!slot->second.pBlock->bReady)
                continue;
            // Saved first, since Erase invalidates it; the step back at the top of the loop then
            // goes on to the next more recent block.
            auto next = it;
            ++next;
            Erase(uVictim);
            it = next;
        }
    }

    const std::shared_ptr<const HttpTransport> m_pTransport;
    const std::string m_sUrl;
    HttpOptions m_options;
    // Written by Open alone, before MakeHttpSourceOver hands the source out, which is why reads
    // use it without the lock.
    std::uint64_t m_uSize{0};
    Version m_version;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    mutable std::list<std::uint64_t> m_lru;
    mutable std::unordered_map<std::uint64_t, Slot> m_slots;
    // The total bytes of the ready blocks in m_slots, raised by Keep and lowered by Erase.
    mutable std::size_t m_uCached{0};
};

bool IsHttpUrl(std::string_view url)
{
    auto Starts = [url](std::string_view sScheme) {
        if (url.size() <= sScheme.size())
            return false;
        for (std::size_t i = 0; i < sScheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != sScheme[i])
                return false;
        return true;
    };
    return Starts("http://") || Starts("https://");
}

} // namespace

// Sends the first request before it returns, so an unreachable server or a missing object fails
// here and not at the first read. The transport is a parameter, so any HttpTransport can serve.
Status MakeHttpSourceOver(std::shared_ptr<const HttpTransport> pTransport, std::string_view url,
                          const HttpOptions& options, std::shared_ptr<const ByteSource>* out)
{
    if (!out)
        return vfs::NullResult("MakeHttpSource");
    // Emptied first, so that every failure below leaves the caller with a null source.
    out->reset();
    // Checked before the transport, so a malformed URL is an invalid argument even where there is
    // no transport.
    if (!IsHttpUrl(url))
        return vfs::Failure(StatusCode::kInvalidArgument, "not an http:// or https:// URL", url);
    if (!pTransport)
        return vfs::Failure(StatusCode::kIoError,
                            "HTTP sources are not built into this library (no libcurl)", url);
    auto pSource = std::make_shared<HttpBytes>(std::move(pTransport), std::string(url), options);
    if (Status status = pSource->Open(); !status.ok())
        return status;
    *out = std::move(pSource);
    return {};
}

} // namespace vlxfile::source

namespace vlxfile {

// The public entry, bound to the shared libcurl transport; when that is null, MakeHttpSourceOver
// reports it as kIoError.
Status MakeHttpSource(std::string_view url, const HttpOptions& options,
                      std::shared_ptr<const ByteSource>* out)
{
    return source::MakeHttpSourceOver(source::CurlTransport(), url, options, out);
}

} // namespace vlxfile
