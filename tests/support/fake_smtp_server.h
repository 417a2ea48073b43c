#pragma once
// A mail server on 127.0.0.1 for tests: a few lines of SMTP without
// encryption, one connection at a time. It greets, takes EHLO or HELO,
// AUTH PLAIN or LOGIN (any user and password), MAIL, RCPT, DATA and QUIT,
// and keeps every mail it accepted; it may refuse recipients with 550.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zenvik::test {

struct ReceivedMail {
    std::string from;                     // MAIL FROM, without the brackets
    std::vector<std::string> recipients;  // RCPT TO, without the brackets
    std::string user;                     // the user it signed in as, if any
    std::string data;                     // the message, dot-stuffing undone
};

class FakeSmtpServer {
public:
    FakeSmtpServer();  // listening when constructed
    ~FakeSmtpServer();
    FakeSmtpServer(const FakeSmtpServer&) = delete;
    FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;

    int port() const { return port_; }
    void refuseRecipients(bool on) { refuse_ = on; }
    std::vector<ReceivedMail> mails() const;

private:
    void serve();
    void converse(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> ending_{false};
    std::atomic<bool> refuse_{false};
    mutable std::mutex mutex_;
    std::vector<ReceivedMail> mails_;
    std::thread thread_;
};

// The subject and the text of a mail the program wrote (base64 in both).
std::string mailSubject(const std::string& data);
std::string mailText(const std::string& data);

}  // namespace zenvik::test
