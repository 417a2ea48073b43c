// The settings file of the remote notices: every value comes back as it was
// typed, the file is the owner's only, and a file that cannot be read is
// told apart from none.
#include "notify/notice_settings.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

namespace zenvik {
namespace {

TEST(NoticeSettingsFile, KeepsEveryValueAndIsTheOwnersOnly) {
    test::TempDir dir;
    const std::filesystem::path file = noticeSettingsPath(dir.path());
    EXPECT_EQ(file.filename(), "notice.ini");
    EXPECT_EQ(loadNoticeSettings(file), NoticeSettings{});  // no file: every channel off

    NoticeSettings typed;
    typed.webhookOn = true;
    typed.webhookAddress = "https://bot.example.com/send?key=a=b&c=\\d";
    typed.webhookShape = WebhookShape::ContentText;
    typed.mailOn = true;
    typed.mailServer = "smtp.example.com";
    typed.mailPort = 587;
    typed.mailSecurity = MailSecurity::StartTls;
    typed.mailUser = "店主@example.com";
    typed.mailPassword = "p=w\\n\nline two\r";
    typed.mailTo = "phone@example.com";
    typed.everyDelivery = true;
    ASSERT_TRUE(saveNoticeSettings(file, typed));
    EXPECT_EQ(loadNoticeSettings(file), typed);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Saved again, the file is replaced whole.
    typed.mailOn = false;
    typed.mailPassword.clear();
    ASSERT_TRUE(saveNoticeSettings(file, typed));
    EXPECT_EQ(loadNoticeSettings(file), typed);
}

TEST(NoticeSettingsFile, ValuesThatCannotBeReadKeepTheirDefaults) {
    test::TempDir dir;
    const std::filesystem::path file = noticeSettingsPath(dir.path());
    std::ofstream(file) << "mail_port=70000\nwebhook_shape=7\nmail_security=x\nwebhook_on=1\nnonsense\n";
    const std::optional<NoticeSettings> read = loadNoticeSettings(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mailPort, 465);
    EXPECT_EQ(read->webhookShape, WebhookShape::TextContent);
    EXPECT_EQ(read->mailSecurity, MailSecurity::Smtps);
    EXPECT_TRUE(read->webhookOn);

    // A file that is there but cannot be read is no file of defaults.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_FALSE(loadNoticeSettings(file));
    EXPECT_FALSE(saveNoticeSettings(file, NoticeSettings{}));
}

}  // namespace
}  // namespace zenvik
