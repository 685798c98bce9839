// The local web servers of http_server.h. On Windows neither runs: Binary() is ""
// and TinyHttpServer reports an error, so the tests skip.
#include "http_server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vlxtest {

#if !defined(_WIN32)

namespace {

// Runs two loopback web servers for tests: an nginx process driven through a generated
// configuration, and an in-process server on its own thread. Both take a port the kernel picks,
// and both report a failed start through m_sError instead of throwing. The nginx side works
// through files in its directory: the configuration is written before the start, the access log is
// read back for the ranges, and the pid file shows when the process has gone. The in-process side
// shares atomics between its thread and the caller, and its destructor stops that thread before
// closing the listening socket.
int BindFree(int* pPort)
{
    const int iSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (iSocket < 0)
        return -1;
    const int iOn = 1;
    ::setsockopt(iSocket, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof iOn);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address is still zeroed in its port field, and binding to port 0 makes the kernel pick a
    // free one; getsockname then reads back which.
    socklen_t uLength = sizeof address;
    if (::bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(iSocket, reinterpret_cast<sockaddr*>(&address), &uLength) != 0) {
        ::close(iSocket);
        return -1;
    }
    *pPort = ntohs(address.sin_port);
    return iSocket;
}

// True when a TCP connection to the loopback port succeeds. The connection is closed at once
// without sending a byte, so it serves both as a readiness probe and as a way to wake a blocked
// accept().
bool Accepts(int iPort)
{
    const int iSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(iPort));
    const bool bOk = ::connect(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(iSocket);
    return bOk;
}

// Used for paths in the nginx configuration as well as on the shell command line, so that a
// directory with spaces stays one argument in both.
std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

} // namespace

// Returns 0 when no socket could be bound, since BindFree leaves the port untouched on failure.
int UnusedPort()
{
    int iPort = 0;
    const int iSocket = BindFree(&iPort);
    if (iSocket >= 0)
        ::close(iSocket);
    return iPort;
}

std::string NginxServer::Binary()
{
    for (const char* psz : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (std::filesystem::exists(psz))
            return psz;
    return "";
}

NginxServer::NginxServer(std::filesystem::path dir) : m_dir(std::move(dir))
{
    const std::string sBinary = Binary();
    if (sBinary.empty()) {
        m_sError = "nginx is not installed";
        return;
    }
    std::filesystem::create_directories(m_dir / "root");
    std::filesystem::create_directories(m_dir / "temp");
    // Chosen before the configuration is written, because the listen line has to name it.
    m_iPort = UnusedPort();
    std::ofstream conf(m_dir / "nginx.conf");
    // Started as root, nginx would otherwise run its workers as an unprivileged user, which may be
    // unable to read a directory private to root.
    if (::geteuid() == 0)
        conf << "user root;\n";
    // Every path nginx writes to is set explicitly, so nothing falls back to the system-wide
    // locations built into the binary.
    conf << "worker_processes 1;\n"
         << "pid " << Quoted(m_dir / "nginx.pid") << ";\n"
         << "error_log " << Quoted(m_dir / "error.log") << ";\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  log_format ranges '$status $http_range';\n"
         << "  access_log " << Quoted(m_dir / "access.log") << " ranges;\n"
         << "  client_body_temp_path " << Quoted(m_dir / "temp/body") << ";\n"
         << "  proxy_temp_path " << Quoted(m_dir / "temp/proxy") << ";\n"
         << "  fastcgi_temp_path " << Quoted(m_dir / "temp/fastcgi") << ";\n"
         << "  uwsgi_temp_path " << Quoted(m_dir / "temp/uwsgi") << ";\n"
         << "  scgi_temp_path " << Quoted(m_dir / "temp/scgi") << ";\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << m_iPort << ";\n"
         << "    root " << Quoted(m_dir / "root") << ";\n"
         << "    location /norange/ { max_ranges 0; }\n"
         << "    location /fail/ { return 503; }\n"
         << "  }\n"
         << "}\n";
    // Flushes the text to disk; nginx reads the file in the very next step and could otherwise see
    // it cut short.
    conf.close();
    // Standard error goes to start.log, the source of the error text when the command fails.
    const std::string sCommand = sBinary + " -q -p " + Quoted(m_dir) + " -c " +
                                 Quoted(m_dir / "nginx.conf") + " 2>" + Quoted(m_dir / "start.log");
    if (std::system(sCommand.c_str()) != 0) {
        std::ifstream log(m_dir / "start.log");
        std::stringstream text;
        text << log.rdbuf();
        m_sError = "nginx did not start: " + text.str();
        return;
    }
    // Set before the wait for the port, so that the destructor stops the process even if it never
    // accepts.
    m_bStarted = true;
    // The master binds its port before it returns; wait until it accepts.
    for (int i = 0; i < 1000 && !Accepts(m_iPort); ++i)
        std::this_thread::yield();
    if (!Accepts(m_iPort))
        m_sError = "nginx does not accept on its port";
}

NginxServer::~NginxServer()
{
    if (!m_bStarted)
        return;
    // The stop command needs the same prefix and configuration as the start, as nginx finds the
    // running master through the pid path named there.
    const std::string sCommand =
        Binary() + " -q -p " + Quoted(m_dir) + " -c " + Quoted(m_dir / "nginx.conf") + " -s stop";
    if (std::system(sCommand.c_str()) != 0)
        return;
    // The master removes its pid file when it is gone.
    for (int i = 0; i < 100000 && std::filesystem::exists(m_dir / "nginx.pid"); ++i)
        std::this_thread::yield();
}

std::string NginxServer::Url(const std::string& sPath) const
{
    return "http://127.0.0.1:" + std::to_string(m_iPort) + "/" + sPath;
}

std::vector<std::string> NginxServer::Ranges() const
{
    std::vector<std::string> ranges;
    std::ifstream log(m_dir / "access.log");
    std::string sLine;
    while (std::getline(log, sLine)) {
        // The status ends at the first space and the rest is the header: "206 bytes=0-99" yields
        // "bytes=0-99". A line without a space yields an empty string, so the result keeps one
        // element per line.
        const std::size_t uSpace = sLine.find(' ');
        ranges.push_back(uSpace == std::string::npos ? "" : sLine.substr(uSpace + 1));
    }
    return ranges;
}

std::vector<std::string> NginxServer::RangesOnceLogged(std::size_t uAtLeast) const
{
    // After ten seconds the ranges read so far are returned, so the result may hold fewer than
    // uAtLeast.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> ranges = Ranges();
    while (ranges.size() < uAtLeast && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        ranges = Ranges();
    }
    return ranges;
}

TinyHttpServer::TinyHttpServer(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes))
{
    m_iListen = BindFree(&m_iPort);
    if (m_iListen < 0 || ::listen(m_iListen, 16) != 0) {
        m_sError = "cannot listen on a local port";
        return;
    }
    // Started last, as Serve uses the listening socket straight away. After a failed start there
    // is no thread, which the destructor checks with joinable().
    m_thread = std::thread([this] { Serve(); });
}

TinyHttpServer::~TinyHttpServer()
{
    // Must be set before the waking connection: Serve would otherwise handle that connection,
    // block in accept() again and never be joined.
    m_bStop = true;
    if (m_thread.joinable()) {
        Accepts(m_iPort); // wakes accept()
        m_thread.join();
    }
    if (m_iListen >= 0)
        ::close(m_iListen);
}

std::string TinyHttpServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_iPort) + "/object.zip";
}

void TinyHttpServer::Serve()
{
    while (!m_bStop) {
        const int iSocket = ::accept(m_iListen, nullptr, nullptr);
        if (iSocket < 0)
            continue;
        // Checked again because the connection may be the destructor's wake-up, which carries no
        // request.
        if (!m_bStop)
            Answer(iSocket);
        ::close(iSocket);
    }
}

// One request per connection: a suffix or first-last range, answered whole or,
// once the drop count is reached, cut off halfway.
void TinyHttpServer::Answer(int iSocket)
{
    std::string sRequest;
    char buffer[1024];
    // A request can arrive in several pieces, so reading goes on until the blank line that ends
    // the headers. A client that closes earlier gets no answer and isn't counted.
    while (sRequest.find("\r\n\r\n") == std::string::npos) {
        const ssize_t iRead = ::recv(iSocket, buffer, sizeof buffer, 0);
        if (iRead <= 0)
            return;
        sRequest.append(buffer, static_cast<std::size_t>(iRead));
    }
    const int iNumber = m_iRequests++;
    const std::uint64_t uSize = m_bytes.size();
    std::uint64_t uFirst = 0, uLast = uSize - 1;
    const std::size_t uAt = sRequest.find("Range: bytes=");
    if (uAt != std::string::npos) {
        // 13 is the length of "Range: bytes=", so p points at the first character of the range
        // itself.
        const char* p = sRequest.c_str() + uAt + 13;
        if (*p == '-') {
            const std::uint64_t uSuffix = std::strtoull(p + 1, nullptr, 10);
            // For 1000 bytes, "-200" gives 800 to 999; a suffix of 1000 or more starts at 0 and
            // covers the whole object.
            uFirst = uSuffix >= uSize ? 0 : uSize - uSuffix;
        } else {
            char* pEnd = nullptr;
            uFirst = std::strtoull(p, &pEnd, 10);
            // pEnd stands on the dash, so the last position is parsed one character on. It is
            // capped at the final byte: "100-199" of 150 bytes becomes 100 to 149.
            uLast = std::min<std::uint64_t>(std::strtoull(pEnd + 1, nullptr, 10), uSize - 1);
        }
    }
    std::uint64_t uLength = uLast - uFirst + 1;
    std::ostringstream head;
    head << "HTTP/1.1 206 Partial Content\r\nConnection: close\r\nETag: \"one\"\r\n"
         << "Content-Range: bytes " << uFirst << "-" << uLast << "/" << uSize << "\r\n"
         << "Content-Length: " << uLength << "\r\n\r\n";
    // With SetDrop(2, 3), the requests numbered 2, 3 and 4 are cut. The head is already composed,
    // so it still promises the full length and the client sees the body end early.
    const bool bDrop = iNumber >= m_iDropFirst && iNumber < m_iDropFirst + m_iDropCount;
    if (bDrop)
        uLength /= 2;
    std::string sAnswer = head.str();
    sAnswer.append(reinterpret_cast<const char*>(m_bytes.data() + uFirst),
                   static_cast<std::size_t>(uLength));
    std::size_t uSent = 0;
    while (uSent < sAnswer.size()) {
        // MSG_NOSIGNAL turns a write to a departed client into an error return; a SIGPIPE would
        // end the whole test process.
        const ssize_t iSent =
            ::send(iSocket, sAnswer.data() + uSent, sAnswer.size() - uSent, MSG_NOSIGNAL);
        if (iSent <= 0)
            return;
        // send() may take only part of the buffer, so the loop resumes after what was accepted.
        uSent += static_cast<std::size_t>(iSent);
    }
}

#else

int UnusedPort() { return 1; }
std::string NginxServer::Binary() { return ""; }
// Setting the error is what tells callers to skip; no process is started, so the defaulted
// destructor has nothing to stop.
NginxServer::NginxServer(std::filesystem::path dir) : m_dir(std::move(dir))
{
    m_sError = "no local web server on Windows";
}
NginxServer::~NginxServer() = default;
std::string NginxServer::Url(const std::string& sPath) const { return "http://127.0.0.1/" + sPath; }
std::vector<std::string> NginxServer::Ranges() const { return {}; }
std::vector<std::string> NginxServer::RangesOnceLogged(std::size_t) const { return {}; }
TinyHttpServer::TinyHttpServer(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes))
{
    m_sError = "no local web server on Windows";
}
TinyHttpServer::~TinyHttpServer() = default;
std::string TinyHttpServer::Url() const { return "http://127.0.0.1/object.zip"; }
void TinyHttpServer::Serve() {}
void TinyHttpServer::Answer(int) {}

#endif

} // namespace vlxtest
