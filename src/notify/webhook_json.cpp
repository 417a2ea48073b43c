/*
 * Builds the JSON body of a bot's text message and reads a bot's answer by scanning the raw text
 * for keys, without a full JSON parser. webhookBody escapes the text into one of two fixed shapes,
 * and readBotAnswer looks for an error code and its words under either of two names.
 */
#include "notify/webhook_json.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

namespace zenvik {

namespace {

// A JSON string literal of the UTF-8 text.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 upward pass unchanged, so multi-byte UTF-8 stays whole; only quote,
        // backslash and bytes below 0x20 are escaped.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// Where the value of "key" begins (past the colon and spaces), at the
// object's first level or deeper; npos when there is no such key.
std::size_t valueOf(std::string_view body, std::string_view key) {
    const std::string pattern = "\"" + std::string(key) + "\"";
    // The quoted key is also found inside string values. A match not followed by a colon is
    // skipped and the search goes on one byte later: in {"msg":"errcode","errcode":12}, the first
    // "errcode" is followed by a comma, so the second one gives the position of 12.
    for (std::size_t at = body.find(pattern); at != std::string_view::npos; at = body.find(pattern, at + 1)) {
        std::size_t k = at + pattern.size();
        while (k < body.size() && std::isspace(static_cast<unsigned char>(body[k]))) ++k;
        if (k < body.size() && body[k] == ':') {
            ++k;
            while (k < body.size() && std::isspace(static_cast<unsigned char>(body[k]))) ++k;
            return k;
        }
    }
    return std::string_view::npos;
}

std::optional<long> numberAt(std::string_view body, std::size_t at) {
    if (at == std::string_view::npos) return std::nullopt;
    long number = 0;
    // A leading minus is accepted, but not a plus or a quoted number, so "0" in quotes reads as no
    // code; whatever follows the digits is ignored.
    const auto [end, error] = std::from_chars(body.data() + at, body.data() + body.size(), number);
    if (error != std::errc()) return std::nullopt;
    return number;
}

// The string value at `at`, its simple escapes undone; \u escapes are kept
// as written (the words are only shown).
std::string stringAt(std::string_view body, std::size_t at) {
    std::string out;
    if (at == std::string_view::npos || at >= body.size() || body[at] != '"') return out;
    for (std::size_t k = at + 1; k < body.size() && body[k] != '"'; ++k) {
        if (body[k] == '\\' && k + 1 < body.size()) {
            const char next = body[++k];
            if (next == 'u') out += '\\';
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out += body[k];
        }
    }
    return out;
}

}  // namespace

std::string webhookBody(WebhookShape shape, std::string_view text) {
    if (shape == WebhookShape::ContentText)
        return "{\"msg_type\":\"text\",\"content\":{\"text\":" + quoted(text) + "}}";
    return "{\"msgtype\":\"text\",\"text\":{\"content\":" + quoted(text) + "}}";
}

BotAnswer readBotAnswer(std::string_view body) {
    BotAnswer answer;
    // "errcode" is tried first, then "code". Example: {"code":0,"msg":"ok"} is accepted, while
    // {"errcode":12,"errmsg":"bad"} gives accepted false, code 12 and words "bad".
    std::optional<long> code = numberAt(body, valueOf(body, "errcode"));
    if (!code) code = numberAt(body, valueOf(body, "code"));
    if (!code || *code == 0) return answer;
    answer.accepted = false;
    answer.code = *code;
    std::size_t words = valueOf(body, "errmsg");
    if (words == std::string_view::npos) words = valueOf(body, "msg");
    answer.words = stringAt(body, words);
    return answer;
}

}  // namespace zenvik
