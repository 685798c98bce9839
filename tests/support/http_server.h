// Web servers the HTTP tests and the bench start for themselves on a free local
// port (127.0.0.1 only): nginx with its configuration, root, logs and pid file all
// in a directory the caller gives, and a tiny server of its own that answers range
// requests from bytes it holds, with faults nginx cannot make.
#ifndef VLXFILE_TEST_HTTP_SERVER_H
#define VLXFILE_TEST_HTTP_SERVER_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vlxtest {

// nginx serving <dir>/root/ on a free port; locations /norange/ (ranges ignored:
// every GET is a 200 with the whole file) and /fail/ (every request a 503).
// The access log, one line per request, reads "<status> <Range header>".
class NginxServer {
public:
    // The binary, or "" when nginx is not installed (or on Windows).
    static std::string Binary();

    explicit NginxServer(std::filesystem::path dir);
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;
    ~NginxServer(); // stops the server

    // Empty when it runs, else why it did not start.
    const std::string& error() const { return m_sError; }
    std::filesystem::path Root() const { return m_dir / "root"; }
    std::string Url(const std::string& sPath) const;
    // The Range headers of the requests logged so far ("-" for none), in order.
    std::vector<std::string> Ranges() const;
    // The same once at least uAtLeast requests are logged: nginx logs a request when
    // it has finished with it, which for an answer the client stopped reading comes
    // a moment after the client has moved on (gives up after a few seconds).
    std::vector<std::string> RangesOnceLogged(std::size_t uAtLeast) const;

private:
    std::filesystem::path m_dir;
    std::string m_sError;
    int m_iPort{0};
    bool m_bStarted{false};
};

// A server of one object on a free port, on a thread of its own. Each request is
// answered from the bytes (a 206 with an ETag); SetDrop(first, count) makes count
// answers from the first-th (0-based) send half their body and close the connection.
class TinyHttpServer {
public:
    explicit TinyHttpServer(std::vector<unsigned char> bytes);
    TinyHttpServer(const TinyHttpServer&) = delete;
    TinyHttpServer& operator=(const TinyHttpServer&) = delete;
    ~TinyHttpServer();

    const std::string& error() const { return m_sError; }
    std::string Url() const;
    void SetDrop(int iFirst, int iCount)
    {
        m_iDropFirst = iFirst;
        m_iDropCount = iCount;
    }
    int Requests() const { return m_iRequests; }

private:
    void Serve();
    void Answer(int iSocket);

    std::vector<unsigned char> m_bytes;
    std::string m_sError;
    int m_iListen{-1};
    int m_iPort{0};
    std::atomic<int> m_iDropFirst{0};
    std::atomic<int> m_iDropCount{0};
    std::atomic<int> m_iRequests{0};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// A local port nothing listens on (bound and released).
int UnusedPort();

} // namespace vlxtest

#endif
