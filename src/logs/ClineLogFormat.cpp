#include "AssistantLogFormats.h"

#include "LogValues.h"
#include "model/DecimalText.h"

#include <algorithm>
#include <array>

namespace burnboard {

namespace {

using logvalues::counter;
using logvalues::text;
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// The folder a file lies in: a task's id.
std::string_view folderName(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    const std::string_view folder = path.substr(0, slash);
    const size_t before = folder.rfind('/');
    return before == std::string_view::npos ? folder : folder.substr(before + 1);
}

// Cline's providers that report the uncached input apart from the cache reads and writes, and
// those whose input is the whole prompt (there a "cache write" may be the uncached part).
constexpr std::array<std::string_view, 14> apartProviders{
    "anthropic",     "claude-code", "bedrock", "vertex", "minimax",  "openrouter",        "cline",
    "openai-native", "deepseek",    "groq",    "gemini", "moonshot", "vercel-ai-gateway", "requesty"};
constexpr std::array<std::string_view, 9> wholeProviders{"openai", "xai",      "fireworks", "litellm",    "together",
                                                         "qwen",   "lmstudio", "ollama",    "huggingface"};

template <size_t N> bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

ClineLogFormat::ClineLogFormat(Rules rules) : m_rules(rules) {}

bool ClineLogFormat::cacheApart(object entry, object request, std::int64_t msecs) const {
    const std::int64_t input = counter(request, "tokensIn");
    const std::int64_t cache = saturatingAdd(counter(request, "cacheReads"), counter(request, "cacheWrites"));
    // Whatever the version: an input smaller than its own cache cannot hold it.
    const bool guess = cache > input;
    if (m_rules.wholeInputFrom == 0) {
        object model;
        const std::string_view provider =
            entry["modelInfo"].get_object().get(model) == simdjson::SUCCESS ? text(model, "providerId") : "";
        if (among(apartProviders, provider))
            return true;
        if (among(wholeProviders, provider))
            return false;
        return guess;
    }
    // Roo Code and Kilo Code: requests over the OpenAI protocol always told the whole prompt;
    // over Anthropic's, the uncached part until the release that made the input whole.
    const std::string_view protocol = text(request, "apiProtocol");
    if (protocol == "anthropic")
        return msecs < m_rules.wholeInputFrom || guess;
    if (!protocol.empty())
        return false;
    return guess;
}

namespace {
// The user message a newer Cline adds when it resumes a task from before it.
bool holdsLegacyWarning(object message) {
    constexpr std::string_view warning = "Warning: this is a legacy conversation";
    element content;
    if (message["content"].get(content) != simdjson::SUCCESS)
        return false;
    std::string_view plain;
    if (content.get_string().get(plain) == simdjson::SUCCESS)
        return plain.find(warning) != std::string_view::npos;
    array blocks;
    if (content.get_array().get(blocks) != simdjson::SUCCESS)
        return false;
    for (element block : blocks) {
        object o;
        if (block.get_object().get(o) == simdjson::SUCCESS && text(o, "text").find(warning) != std::string_view::npos)
            return true;
    }
    return false;
}
} // namespace

bool ClineLogFormat::read(const std::string& path, std::int64_t fallbackMsecs, FileResponses& out) {
    // Both files are written whole (a request is updated in place as it streams).
    element root;
    const Whole read = readWhole(path, out, root);
    if (read == Whole::unreadable)
        return false;
    if (read == Whole::notJson)
        return true; // cut off mid-write or not JSON: read again when it changes
    if (std::string_view(path).ends_with(".messages.json")) {
        // A newer session: each assistant message carries its metrics, the input whole.
        object session;
        array messages;
        if (root.get_object().get(session) != simdjson::SUCCESS ||
            session["messages"].get_array().get(messages) != simdjson::SUCCESS)
            return true;
        out.knownFormat = true;
        const std::string_view id = text(session, "sessionId");
        // An older task resumed here: its history comes first, the whole old total as metrics
        // on its last answer, then a user message with the legacy warning. That task's own
        // requests count the total already: nothing before the warning counts again.
        std::size_t resumedFrom = 0, index = 0;
        for (element value : messages) {
            ++index;
            object message;
            if (value.get_object().get(message) == simdjson::SUCCESS && text(message, "role") == "user" &&
                holdsLegacyWarning(message)) {
                resumedFrom = index;
                break;
            }
        }
        index = 0;
        for (element value : messages) {
            if (++index <= resumedFrom)
                continue;
            object message, metrics, model;
            if (value.get_object().get(message) != simdjson::SUCCESS ||
                message["metrics"].get_object().get(metrics) != simdjson::SUCCESS)
                continue;
            // An older task resumed here brings its whole total along on a message of an
            // unknown provider; that task's own requests count it already.
            if (message["modelInfo"].get_object().get(model) == simdjson::SUCCESS &&
                text(model, "provider") == "unknown")
                continue;
            const std::int64_t tokens =
                saturatingAdd(counter(metrics, "inputTokens"), counter(metrics, "outputTokens"));
            if (tokens < 1)
                continue;
            element when;
            const std::int64_t msecs = message["ts"].get(when) == simdjson::SUCCESS
                                           ? logvalues::dateValue(when).value_or(fallbackMsecs)
                                           : fallbackMsecs;
            ResponseUsage response{{}, msecs, tokens};
            response.key =
                ResponseKeyBuilder().add(std::string_view("cline-message")).add(id).add(text(message, "id")).key();
            out.responses.push_back(response);
        }
        return true;
    }
    array entries;
    if (root.get_array().get(entries) != simdjson::SUCCESS)
        return true;
    out.knownFormat = true;
    const std::string_view task = folderName(path);
    for (element value : entries) {
        object entry, request;
        std::string_view requestText;
        if (value.get_object().get(entry) != simdjson::SUCCESS || text(entry, "say") != "api_req_started" ||
            entry["text"].get_string().get(requestText) != simdjson::SUCCESS)
            continue;
        // The request's figures are JSON inside the entry's text, after the prompt it sent.
        if (requestText.find("\"tokensIn\"") == std::string_view::npos)
            continue;
        const simdjson::padded_string inner(requestText);
        if (m_request.parse(inner).get_object().get(request) != simdjson::SUCCESS)
            continue;
        element when;
        if (entry["ts"].get(when) != simdjson::SUCCESS)
            continue;
        const std::optional<std::int64_t> ts = logvalues::integerValue(when);
        if (!ts)
            continue;
        std::int64_t tokens = saturatingAdd(counter(request, "tokensIn"), counter(request, "tokensOut"));
        if (cacheApart(entry, request, *ts))
            tokens =
                saturatingAdd(tokens, saturatingAdd(counter(request, "cacheReads"), counter(request, "cacheWrites")));
        if (tokens < 1)
            continue;
        ResponseUsage response{{}, logvalues::dateValue(when).value_or(fallbackMsecs), tokens};
        // The entry is rewritten in place as the request streams: its time names it.
        response.key = ResponseKeyBuilder().add(std::string_view("cline-request")).add(task).add(*ts).key();
        out.responses.push_back(response);
    }
    return true;
}

} // namespace burnboard
