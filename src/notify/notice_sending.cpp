#include "notify/notice_sending.h"

#include "notify/mail_message.h"
#include "notify/webhook_json.h"

#include <curl/curl.h>

#include <ctime>
#include <memory>

namespace zenvik {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// A bot's answer is short; more is not read.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

std::size_t keepAnswer(char* data, std::size_t size, std::size_t count, void* answer) {
    auto* kept = static_cast<std::string*>(answer);
    const std::size_t n = size * count;
    kept->append(data, std::min(n, kMaxAnswerBytes - std::min(kMaxAnswerBytes, kept->size())));
    return n;
}

int checkStop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return stop != nullptr && static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

struct Upload {
    std::string bytes;
    std::size_t sent = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* upload) {
    auto* from = static_cast<Upload*>(upload);
    const std::size_t n = std::min(size * count, from->bytes.size() - from->sent);
    from->bytes.copy(buffer, n, from->sent);
    from->sent += n;
    return n;
}

// What every sending shares: its time-outs, the stop flag, no proxy, no
// signals (it runs on a worker thread) and no redirect.
void configure(CURL* easy, const SendLimits& limits, const std::atomic<bool>* stop, char* errorText) {
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, limits.totalSeconds);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkStop);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
}

// A transfer that did not end well.
SendResult failure(CURLcode code, long reply, const char* errorText) {
    SendResult result;
    result.status = static_cast<int>(reply);
    result.detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK: result.outcome = SendResult::Outcome::Stopped; break;
    case CURLE_OPERATION_TIMEDOUT: result.outcome = SendResult::Outcome::TimedOut; break;
    case CURLE_LOGIN_DENIED: result.outcome = SendResult::Outcome::Refused; break;
    default: result.outcome = reply >= 400 ? SendResult::Outcome::Refused : SendResult::Outcome::Unreachable; break;
    }
    return result;
}

}  // namespace

SendResult sendWebhook(const NoticeSettings& settings, const std::string& text, const std::atomic<bool>* stop,
                       SendLimits limits) {
    if (settings.webhookAddress.empty()) return {};
    Easy easy(curl_easy_init());
    List headers(curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
    if (!easy || !headers) return {SendResult::Outcome::Unreachable, 0, "libcurl could not start"};
    char errorText[CURL_ERROR_SIZE] = {};
    std::string answer;
    const std::string body = webhookBody(settings.webhookShape, text);
    configure(easy.get(), limits, stop, errorText);
    curl_easy_setopt(easy.get(), CURLOPT_URL, settings.webhookAddress.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, keepAnswer);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &answer);
    const CURLcode code = curl_easy_perform(easy.get());
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) return failure(code, 0, errorText);
    if (status < 200 || status > 299) {
        return {SendResult::Outcome::Refused, static_cast<int>(status), answer.substr(0, 200)};
    }
    const BotAnswer said = readBotAnswer(answer);
    if (!said.accepted) {
        return {SendResult::Outcome::Refused, static_cast<int>(status),
                std::to_string(said.code) + (said.words.empty() ? "" : " " + said.words)};
    }
    return {SendResult::Outcome::Delivered, static_cast<int>(status), {}};
}

SendResult sendMail(const NoticeSettings& settings, const std::string& subject, const std::string& text,
                    const std::atomic<bool>* stop, SendLimits limits) {
    if (settings.mailServer.empty() || settings.mailTo.empty()) return {};
    Easy easy(curl_easy_init());
    List recipients(curl_slist_append(nullptr, ("<" + settings.mailTo + ">").c_str()));
    if (!easy || !recipients) return {SendResult::Outcome::Unreachable, 0, "libcurl could not start"};
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string& from = settings.mailUser.empty() ? settings.mailTo : settings.mailUser;
    Upload upload{
        mailMessage(from, settings.mailTo, "Zenvik：" + subject, text, static_cast<std::int64_t>(std::time(nullptr))),
        0};
    const bool smtps = settings.mailSecurity == MailSecurity::Smtps;
    const std::string url =
        std::string(smtps ? "smtps://" : "smtp://") + settings.mailServer + ":" + std::to_string(settings.mailPort);
    configure(easy.get(), limits, stop, errorText);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(
        easy.get(), CURLOPT_USE_SSL,
        static_cast<long>(settings.mailSecurity == MailSecurity::Plain ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    if (!settings.mailUser.empty()) {
        curl_easy_setopt(easy.get(), CURLOPT_USERNAME, settings.mailUser.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_PASSWORD, settings.mailPassword.c_str());
    }
    const std::string mailFrom = "<" + from + ">";
    curl_easy_setopt(easy.get(), CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(easy.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.bytes.size()));
    curl_easy_setopt(easy.get(), CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(easy.get(), CURLOPT_READDATA, &upload);
    const CURLcode code = curl_easy_perform(easy.get());
    long reply = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &reply);
    if (code != CURLE_OK) return failure(code, reply, errorText);
    return {SendResult::Outcome::Delivered, static_cast<int>(reply), {}};
}

}  // namespace zenvik
