// A notice as a mail: UTF-8 subject and text come back whole from their
// encodings, and the headers a mail server wants are there.
#include "notify/mail_message.h"

#include "fake_smtp_server.h"

#include <gtest/gtest.h>

namespace zenvik {
namespace {

TEST(MailMessage, Base64IsTheStandardOne) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) EXPECT_EQ(base64(plain), encoded) << plain;
}

TEST(MailMessage, SubjectAndTextComeBackWhole) {
    const std::string subject = "Zenvik：店铺已退出登录";
    std::string text = "自动发货已停止。请在程序的浏览器中重新登录。\n";
    for (int k = 0; k < 20; ++k) text += "很长的一行，";
    const std::string message = mailMessage("a@example.com", "b@example.com", subject, text, 1765584000);
    EXPECT_EQ(test::mailSubject(message), subject);
    EXPECT_EQ(test::mailText(message), text);
    for (const char* header : {"Date: Sat, 13 Dec 2025 00:00:00 +0000\r\n", "From: <a@example.com>\r\n",
                               "To: <b@example.com>\r\n", "Content-Type: text/plain; charset=UTF-8\r\n"}) {
        EXPECT_NE(message.find(header), std::string::npos) << header;
    }
    // No line longer than a mail server takes.
    std::size_t start = 0;
    for (std::size_t end = message.find("\r\n"); end != std::string::npos; end = message.find("\r\n", start)) {
        EXPECT_LE(end - start, 998u);
        start = end + 2;
    }
}

}  // namespace
}  // namespace zenvik
