/*
 * Serves SMTP on a loopback port from one thread that accepts a connection, talks it through until
 * QUIT or until the peer leaves, closes it and only then accepts the next. Each DATA stores a copy
 * of the mail built so far under the mutex that mails() also takes; refuse_ and ending_ are
 * atomics read between commands and lines. Setting ending_ stops both the accept loop and any line
 * wait within about 100 ms, after which the destructor joins the thread.
 */
#include "fake_smtp_server.h"

#include "loopback_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <optional>

namespace zenvik::test {

namespace {

// Skips every character outside the alphabet, so padding and line ends fall out, and emits a byte
// each time eight bits are pending: four digits give 24 bits and three bytes, while two digits and
// "==" give 12 bits, one byte and four dropped bits.
std::string base64Decoded(const std::string& text) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        const std::size_t digit = kDigits.find(c);
        if (digit == std::string::npos) continue;  // "=", line ends
        group = (group << 6) | static_cast<std::uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

// Reads one line (without CR LF) from the connection, waiting in short
// steps so that the server can end; nothing when the peer left or the
// server ends.
class LineReader {
public:
    LineReader(int connection, const std::atomic<bool>& ending) : connection_(connection), ending_(ending) {}

    // One recv may bring several lines; they stay in buffer_ and are returned one per call before
    // the socket is read again.
    std::optional<std::string> line() {
        for (;;) {
            const std::size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return line;
            }
            pollfd waiting{connection_, POLLIN, 0};
            // Checked before each 100 ms poll, so the server's end is seen even while the client
            // stays silent.
            if (ending_) return std::nullopt;
            const int ready = ::poll(&waiting, 1, 100);
            if (ready < 0) return std::nullopt;
            if (ready == 0) continue;
            char bytes[4096];
            const ssize_t n = ::recv(connection_, bytes, sizeof bytes, 0);
            if (n <= 0) return std::nullopt;
            buffer_.append(bytes, static_cast<std::size_t>(n));
        }
    }

private:
    int connection_;
    const std::atomic<bool>& ending_;
    std::string buffer_;
};

void say(int connection, const std::string& words) {
    // MSG_NOSIGNAL keeps a peer that already left from raising SIGPIPE; the send result is not
    // checked.
    const std::string line = words + "\r\n";
    ::send(connection, line.data(), line.size(), MSG_NOSIGNAL);
}

// Takes the first open and the first close after it, or empty when either is absent: "MAIL
// FROM:<a@b>" gives "a@b".
std::string between(const std::string& text, char open, char close) {
    const std::size_t from = text.find(open);
    const std::size_t to = text.find(close, from == std::string::npos ? 0 : from);
    if (from == std::string::npos || to == std::string::npos) return {};
    return text.substr(from + 1, to - from - 1);
}

// Only the line is upper-cased, so the command must be given in capitals; "ehlo x" matches "EHLO".
bool startsWith(const std::string& line, const char* command) {
    const std::string prefix(command);
    if (line.size() < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        if (std::toupper(static_cast<unsigned char>(line[k])) != prefix[k]) return false;
    }
    return true;
}

}  // namespace

FakeSmtpServer::FakeSmtpServer() {
    const LoopbackSocket listening = listenOnLoopback(4);
    listener_ = listening.fd;
    // Without a listening socket no thread starts and port() stays 0.
    if (listener_ < 0) return;
    port_ = listening.port;
    thread_ = std::thread([this] { serve(); });
}

FakeSmtpServer::~FakeSmtpServer() {
    ending_ = true;
    if (thread_.joinable()) thread_.join();
    // Closed only after the join, so serve() never polls a closed descriptor.
    if (listener_ >= 0) ::close(listener_);
}

std::vector<ReceivedMail> FakeSmtpServer::mails() const {
    std::lock_guard lock(mutex_);
    return mails_;
}

void FakeSmtpServer::serve() {
    while (!ending_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        converse(connection);
        ::close(connection);
    }
}

void FakeSmtpServer::converse(int connection) {
    LineReader reader(connection, ending_);
    ReceivedMail mail;
    say(connection, "220 fake.smtp ESMTP");
    while (std::optional<std::string> line = reader.line()) {
        if (startsWith(*line, "EHLO")) {
            say(connection, "250-fake.smtp");
            say(connection, "250 AUTH PLAIN LOGIN");
        } else if (startsWith(*line, "HELO")) {
            say(connection, "250 fake.smtp");
        } else if (startsWith(*line, "AUTH PLAIN")) {
            // The first eleven characters are "AUTH PLAIN ", so the rest is the initial response;
            // without one the client is prompted and its next line is used.
            std::string answer = line->size() > 11 ? line->substr(11) : std::string();
            if (answer.empty()) {
                say(connection, "334 ");
                answer = reader.line().value_or(std::string());
            }
            const std::string plain = base64Decoded(answer);  // "\0user\0password"
            // The user lies between the leading NUL and the next one; the password is ignored.
            mail.user = plain.substr(1, plain.find('\0', 1) - 1);
            say(connection, "235 2.7.0 accepted");
        } else if (startsWith(*line, "AUTH LOGIN")) {
            say(connection, "334 VXNlcm5hbWU6");
            // The first answer is taken as the user and the second, the password, is read and
            // discarded; any pair is accepted.
            mail.user = base64Decoded(reader.line().value_or(std::string()));
            say(connection, "334 UGFzc3dvcmQ6");
            reader.line();
            say(connection, "235 2.7.0 accepted");
        } else if (startsWith(*line, "MAIL FROM:")) {
            mail.from = between(*line, '<', '>');
            say(connection, "250 2.1.0 ok");
        } else if (startsWith(*line, "RCPT TO:")) {
            if (refuse_) {
                say(connection, "550 5.1.1 no such mailbox here");
            } else {
                mail.recipients.push_back(between(*line, '<', '>'));
                say(connection, "250 2.1.5 ok");
            }
        } else if (startsWith(*line, "DATA")) {
            say(connection, "354 end with <CRLF>.<CRLF>");
            while (std::optional<std::string> data = reader.line()) {
                if (*data == ".") break;
                // A line starting with ".." loses one dot, undoing the client's dot-stuffing;
                // every kept line ends with CR LF again.
                mail.data += (data->starts_with("..") ? data->substr(1) : *data) + "\r\n";
            }
            {
                std::lock_guard lock(mutex_);
                mails_.push_back(mail);
            }
            // The sender and user carry over to a further mail on the same connection, while
            // recipients and data start empty.
            mail = ReceivedMail{mail.from, {}, mail.user, {}};
            say(connection, "250 2.0.0 queued");
        } else if (startsWith(*line, "QUIT")) {
            say(connection, "221 2.0.0 bye");
            return;
        } else if (startsWith(*line, "RSET") || startsWith(*line, "NOOP")) {
            say(connection, "250 ok");
        } else {
            say(connection, "502 5.5.2 not understood");
        }
    }
}

// Only a subject in the form "=?UTF-8?B?...?=" is decoded; any other subject gives an empty
// string.
std::string mailSubject(const std::string& data) {
    const std::string start = "Subject: =?UTF-8?B?";
    const std::size_t from = data.find(start);
    if (from == std::string::npos) return {};
    const std::size_t to = data.find("?=", from + start.size());
    return base64Decoded(data.substr(from + start.size(), to - from - start.size()));
}

// Everything after the first blank line is decoded as one base64 body; without a blank line the
// result is empty.
std::string mailText(const std::string& data) {
    const std::size_t body = data.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : base64Decoded(data.substr(body + 4));
}

}  // namespace zenvik::test
