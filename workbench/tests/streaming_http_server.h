// An HTTP server of the test's own on 127.0.0.1 that sends large or endless answers from its own thread, so that
// it keeps sending whatever the thread under test does. Each connection gets the same answer; sending stops when
// the client goes away, the body is complete, or the server is destroyed. Plus the process's peak resident memory,
// for the tests that make sure such answers are not held in memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <utility>

class StreamingHttpServer {
public:
    struct Answer {
        QByteArray head;        // status line and headers, without the blank line that ends them
        QByteArray piece;       // the body is this piece, sent `times` times
        std::int64_t times = 1; // -1: without end, until the client goes away
        bool chunked = false;   // each piece as one chunk
    };

    explicit StreamingHttpServer(Answer answer)
        : answer_(std::move(answer))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StreamingHttpServer()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    // Body bytes written to clients so far.
    std::int64_t Sent() const { return sent_.load(); }
    int Connections() const { return connections_.load(); }

    // A 200 answer of piece sent `times` times, with a matching Content-Length when the length is known.
    static Answer Ok(const QByteArray &piece, std::int64_t times = 1, bool withLength = true)
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close";
        if (withLength && times >= 0)
            head += "\r\nContent-Length: " + QByteArray::number(piece.size() * times);
        return {head, piece, times, false};
    }
    // A flat JSON object padded with blanks to exactly size bytes.
    static QByteArray PaddedReply(qsizetype size, const QByteArray &version = "6.3.0.1")
    {
        const QByteArray start = "{\"version\": \"" + version + "\", ";
        QByteArray body = start + QByteArray(size - start.size() - 1, ' ') + '}';
        return body;
    }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++connections_;
            Respond(fd);
            ::close(fd);
        }
    }
    bool Send(int fd, const char *p, size_t n)
    {
        while (n > 0 && !stop_) {
            pollfd w{fd, POLLOUT, 0};
            if (::poll(&w, 1, 20) <= 0)
                continue;
            const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0)
                return false; // the client went away
            p += k;
            n -= size_t(k);
        }
        return !stop_;
    }
    void Respond(int fd)
    {
        // The request head, then the answer; what else the client sends is not read.
        QByteArray request;
        while (!request.contains("\r\n\r\n") && !stop_) {
            pollfd r{fd, POLLIN, 0};
            if (::poll(&r, 1, 20) <= 0)
                continue;
            char buf[4096];
            const ssize_t k = ::recv(fd, buf, sizeof buf, 0);
            if (k <= 0)
                return;
            request.append(buf, k);
        }
        QByteArray head = answer_.head;
        if (answer_.chunked)
            head += "\r\nTransfer-Encoding: chunked";
        head += "\r\n\r\n";
        if (!Send(fd, head.constData(), size_t(head.size())))
            return;
        QByteArray piece = answer_.piece;
        if (answer_.chunked)
            piece = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        for (std::int64_t i = 0; answer_.times < 0 || i < answer_.times; ++i) {
            if (!Send(fd, piece.constData(), size_t(piece.size())))
                return;
            sent_ += answer_.piece.size();
        }
        if (answer_.chunked)
            Send(fd, "0\r\n\r\n", 5);
    }

    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> sent_{0};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// The process's peak resident set since the last reset, in MiB (-1 when it cannot be read).
inline double PeakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Starts the peak over from the current resident set, so that earlier tests of the same process do not count.
inline void ResetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
